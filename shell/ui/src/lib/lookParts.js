// The looks view's parts other views show: a look's preview and credit, the save-as-look button,
// the small quick-look switcher, the surface-style editor and the Widgets tab's look box.

export { Credit, LookBox, Preview as LookPreview, Preview, QuickLookSwitcher, SaveLookButton } from './lookPieces.jsx';
export { SurfaceStyleEditor, SurfacesEditor } from './SurfacesEditor.jsx';
