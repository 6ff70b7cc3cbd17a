// A view's parts fetched by name, each once: a loader answers the module, or null when it is not
// there or has no default component. fetchModule is the view's own dynamic import, so that the
// bundler finds the chunks beside that view.
export function moduleLoader(fetchModule) {
  const loaded = new Map();
  return (name, fetch = fetchModule) => {
    if (!loaded.has(name)) {
      loaded.set(
        name,
        Promise.resolve()
          .then(() => fetch(name))
          .then(
            (module) => (module && typeof module.default === 'function' ? module : null),
            () => null,
          ),
      );
    }
    return loaded.get(name);
  };
}
