// What a Defender scan's exit code says beyond its detections: 0 is a finished scan, 2 one that
// found something; any other code is a scan that failed, whose "no threats" means nothing.

export function scanExitCode(code) {
  const n = Number(code) >>> 0;
  return `0x${n.toString(16).toUpperCase().padStart(8, '0')}`;
}

// The warning to show for a scan reply, or null when its exit code is a normal one.
export function scanExitWarning(reply) {
  const code = reply?.exitCode;
  if (code === 0 || code === 2 || typeof code !== 'number') return null;
  return `Defender's scan ended with exit code ${scanExitCode(code)}, so it may not have finished: no detections listed doesn't mean the PC is clean.`;
}
