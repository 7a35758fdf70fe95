'use strict';
// Whether the page draws with WebGL, from the renderer the browser names
// (WEBGL_debug_renderer_info's unmasked renderer; null or '' where it tells none): only a
// hardware GPU, as a software one (SwiftShader, llvmpipe and their kind) costs the CPU several
// times what the 2D canvas does.
function drawsWithWebGL(renderer) {
  if (typeof renderer !== 'string' || renderer.trim() === '') return false;
  const software = /swiftshader|llvmpipe|softpipe|lavapipe|swrast|software|basic render driver|offscreen|^(mozilla|webkit webgl)$/i;
  return !software.test(renderer.trim());
}

if (typeof module !== 'undefined') module.exports = { drawsWithWebGL };
