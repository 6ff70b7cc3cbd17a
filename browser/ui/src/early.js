// The page's first script, a classic one its head runs as it is read: it opens the command bridge
// and asks for `boot` while the main bundle still loads and compiles, so that the answer is there
// when the browser's view first asks. The bundle takes the bridge from here, so the page has one
// channel. The popup view asks no boot. A page without the bridge asks nothing here; the bundle's
// first call finds out.
import * as bridge from '../../../framework/js/bridge.js';

const bridged = Boolean(globalThis.qt && globalThis.qt.webChannelTransport);
const asks = bridged && bridge.currentLabel() !== 'pop';
globalThis.__vyreEarly = { bridge, boot: asks ? bridge.invoke('boot') : null };
if (asks) globalThis.__vyreEarly.boot.catch(() => {});
else if (bridged) bridge.prepare();
