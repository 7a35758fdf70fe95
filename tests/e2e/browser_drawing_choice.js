// The page's choice of WebGL by the renderer the browser names: hardware GPUs draw with it,
// software renderers and unnamed ones with the 2D canvas. usage: node browser_drawing_choice.js
'use strict';
const { drawsWithWebGL } = require('../../src/displays/page/drawing_choice.js');

const cases = [
  // Hardware, as Chromium (through ANGLE), Firefox and Safari name it.
  ['ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', true],
  ['ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)', true],
  ['ANGLE (AMD, AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64), OpenGL 4.6)', true],
  ['ANGLE (Apple, ANGLE Metal Renderer: Apple M1, Unspecified Version)', true],
  ['Mali-G78', true],
  ['Adreno (TM) 650', true],
  ['Apple GPU', true],
  // Software.
  ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', false],
  ['Google SwiftShader', false],
  ['ANGLE (Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5)', false],
  ['llvmpipe (LLVM 15.0.6, 256 bits)', false],
  ['softpipe', false],
  ['ANGLE (Mesa, lavapipe (LLVM 15.0.6, 256 bits), Vulkan 1.3)', false],
  ['Software Rasterizer', false],
  ['ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0, D3D11)', false],
  ['Apple Software Renderer', false],
  ['Mesa OffScreen', false],
  // Not named: the masked names, nothing at all.
  ['Mozilla', false],
  ['WebKit WebGL', false],
  ['', false],
  ['  ', false],
  [null, false],
  [undefined, false],
];

const wrong = cases.filter(([renderer, expected]) => drawsWithWebGL(renderer) !== expected);
for (const [renderer, expected] of wrong) {
  console.error(`${JSON.stringify(renderer)}: expected ${expected ? 'WebGL' : 'the 2D canvas'}`);
}
console.log(`${cases.length - wrong.length} of ${cases.length} renderers chosen as expected`);
process.exit(wrong.length ? 1 : 0);
