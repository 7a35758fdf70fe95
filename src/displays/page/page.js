'use strict';
// The page: runs the effect its address names and shows the adapter's pictures on a canvas,
// the newest one at each animation frame, scaled by the rule of the programs' window.
// index.html loads effects.js (the program) after this script, which sets up its Module.
(function () {
  const about = {
    plasma: 'a still sine field set in motion by rotating a blue ramp through the palette.',
    trails: 'glowing trails of a brush wandering on paths of sines and cosines.',
  };
  const howToEnd = 'Any key, click or tap ends it.';
  const query = location.search;
  const element = (id) => document.getElementById(id);

  // After one visit the page loads without the network: its service worker keeps its files.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => { navigator.serviceWorker.register('service_worker.js').catch(() => {}); });
  }

  if (query === '' || query === '?') {
    for (const span of document.querySelectorAll('[data-about]')) span.textContent = about[span.dataset.about];
    element('chooser').hidden = false;
    window.Module = { noInitialRun: true };  // the program is loaded, and started by no one
    return;
  }

  const params = new URLSearchParams(query);
  const effect = params.get('effect');
  const filter = params.get('filter') || 'sharp';
  const stage = element('stage');
  let canvas = element('screen');  // replaced by a WebGL one where the page draws with WebGL
  const line = element('line');
  stage.hidden = false;
  element('bar').hidden = false;
  if (about[effect]) element('about').textContent = effect + ': ' + about[effect] + ' ' + howToEnd;

  // The adapter's picture at its own size, for the nearest filter's one drawImage.
  const source = document.createElement('canvas');
  source.width = 320;
  source.height = 200;
  const sourceContext = source.getContext('2d');
  const picture = sourceContext.createImageData(320, 200);

  // What a test reads from the page: its own counters on the adapter's clock.
  // longestHoldMs: the longest the program kept the thread between two of the page's turns.
  // wakeLock: 'none', 'held', 'released', or 'refused: ' and the browser's reason.
  // renderer: the GPU the browser names (null if none), drawing: 'webgl' or '2d'.
  const counters = { passes: 0, adapterSeconds: 0, firstPictureMs: null, picturesShown: 0, picturesDrawn: 0, closed: false,
                     startedMs: null, endedMs: null, longestHoldMs: 0, wakeLock: 'none', renderer: null, drawing: '2d' };
  window.pageCounters = counters;

  // WebGL on a hardware GPU (drawing_choice.js), on a canvas of its own that takes the screen's
  // place, else null and the 2D canvas; a test may ask for WebGL by setting window.pageDrawing
  // to 'webgl' before the page runs.
  function hardwareWebGL() {
    const glCanvas = document.createElement('canvas');
    const gl = glCanvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false });
    if (gl === null) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    counters.renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
    const drawing = drawsWithWebGL(counters.renderer) || window.pageDrawing === 'webgl' ? webglDrawing(gl) : null;
    if (drawing === null) {
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return null;
    }
    glCanvas.id = canvas.id;
    canvas.replaceWith(glCanvas);
    canvas = glCanvas;
    counters.drawing = 'webgl';
    return drawing;
  }
  const webgl = hardwareWebGL();
  const context = webgl === null ? canvas.getContext('2d', { alpha: false }) : null;
  // WebGL and the nearest filter scale the 320 x 200 picture here; for sharp and linear the
  // program paints the canvas's pixels with the window's painter (the native window's
  // pictures), and one putImageData shows them: a smooth drawImage of the whole canvas costs
  // more than the painting.
  const scalesPictures = webgl !== null || filter === 'nearest';

  let newest = null;  // where the newest picture's RGBA bytes lie in the program's memory, not yet drawn
  let screen = null;  // where the program paints, once it shows a picture painted (page_show_painted)
  let drawn = false;  // something is on the canvas to be redrawn when its size changes
  let closed = false;
  let keystroke = false;
  let lastTurn = performance.now();
  // The program gives the page its turn.
  function handedBack() { counters.longestHoldMs = Math.max(counters.longestHoldMs, performance.now() - lastTurn); }
  let layout = null;

  // The screen stays on while pictures are shown in front: the lock is asked for at the first
  // picture and again when the page is shown, and let go when the run ends (the browser lets
  // it go itself when the page is hidden).
  let wakeLock = null;
  let askingWakeLock = false;
  function keepScreenOn() {
    const wanted = drawn && !closed && !document.hidden;
    if (!wanted) {
      if (wakeLock !== null) wakeLock.release().catch(() => {});
      return;
    }
    if (wakeLock !== null || askingWakeLock || !navigator.wakeLock) return;
    askingWakeLock = true;
    navigator.wakeLock.request('screen').then((lock) => {
      askingWakeLock = false;
      wakeLock = lock;
      counters.wakeLock = 'held';
      lock.addEventListener('release', () => { wakeLock = null; counters.wakeLock = 'released'; });
      keepScreenOn();  // the run may have ended, or the page been hidden, meanwhile
    }, (error) => {
      askingWakeLock = false;
      counters.wakeLock = 'refused: ' + error.name;
    });
  }

  // Sizes the canvas to the picture's 4:3 box within the stage, in device pixels, and places it
  // there (the stage's black is the bars, so the canvas holds, and the browser composites,
  // the picture alone); true when the layout changed.
  function resizeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const stageWidth = Math.max(1, Math.round(stage.clientWidth * ratio));
    const stageHeight = Math.max(1, Math.round(stage.clientHeight * ratio));
    if (layout !== null && layout.stageWidth === stageWidth && layout.stageHeight === stageHeight) return false;
    const part = (i) => Module._page_layout(stageWidth, stageHeight, i);
    layout = { x: part(0), y: part(1), width: part(2), height: part(3), across: part(4), down: part(5), stageWidth, stageHeight };
    canvas.width = layout.width;
    canvas.height = layout.height;
    Object.assign(canvas.style, { left: layout.x / ratio + 'px', top: layout.y / ratio + 'px',
                                  width: layout.width / ratio + 'px', height: layout.height / ratio + 'px' });
    return true;
  }

  // Draws the picture with WebGL: the picture a texture of its own size, scaled by the filter in
  // one pass (sharp: the whole multiples' texels, each its source pixel, blended linearly to the
  // canvas's size, as the 2D canvas's two steps do); null if the shaders do not build.
  function webglDrawing(gl) {
    const vertexShader = `attribute vec2 corner;
      void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;
    const fragmentShader = `precision highp float;
      uniform sampler2D picture;
      uniform vec2 canvasSize;
      uniform vec2 multiple;   // 1, 1 for the linear filter
      uniform bool nearest;
      const vec2 source = vec2(320.0, 200.0);
      vec4 at(vec2 texel) { return texture2D(picture, (texel + 0.5) / source); }
      void main() {
        vec2 position = vec2(gl_FragCoord.x, canvasSize.y - gl_FragCoord.y);  // from the top left, at the pixel's centre
        if (nearest) { gl_FragColor = at(floor(position * source / canvasSize)); return; }
        vec2 enlarged = source * multiple;
        vec2 texel = clamp(position * enlarged / canvasSize - 0.5, vec2(0.0), enlarged - 1.0);
        vec2 first = floor(texel), weight = texel - first;
        vec2 from = floor((first + 0.5) / multiple), to = floor((min(first + 1.0, enlarged - 1.0) + 0.5) / multiple);
        gl_FragColor = mix(mix(at(from), at(vec2(to.x, from.y)), weight.x),
                           mix(at(vec2(from.x, to.y)), at(to), weight.x), weight.y);
      }`;
    const program = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, vertexShader], [gl.FRAGMENT_SHADER, fragmentShader]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);  // one triangle over it all
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 320, 200, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const uniform = (name) => gl.getUniformLocation(program, name);
    const canvasSize = uniform('canvasSize'), multipleAt = uniform('multiple'), nearestAt = uniform('nearest');
    gl.uniform1i(nearestAt, filter === 'nearest' ? 1 : 0);
    return {
      // The rows of the RGBA picture that the box of changed pixels reaches.
      put(rgba, box) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, box.y, 320, box.height, gl.RGBA, gl.UNSIGNED_BYTE,
                         rgba.subarray(box.y * 1280, (box.y + box.height) * 1280));
      },
      // The whole canvas drawn from the picture at that layout, or black (null).
      draw(at) {
        gl.viewport(0, 0, canvas.width, canvas.height);
        if (at === null) {
          gl.clearColor(0, 0, 0, 1);
          gl.clear(gl.COLOR_BUFFER_BIT);
          return;
        }
        gl.uniform2f(canvasSize, canvas.width, canvas.height);
        gl.uniform2f(multipleAt, filter === 'sharp' ? at.across : 1, filter === 'sharp' ? at.down : 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
  }

  // The union of two boxes of source pixels ({x, y, width, height}); null is none.
  function union(a, b) {
    if (a === null) return b;
    const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
  }

  // Draws the picture; changed (a box of source pixels) limits the drawing to what it reaches;
  // fresh: a new picture waits (for the program's painting: else the one drawn before stays).
  function render(changed = null, fresh = false) {
    if (resizeCanvas() || closed) changed = null;
    if (webgl !== null) {
      webgl.draw(closed ? null : layout);
      return;
    }
    if (closed) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const { width, height } = layout;
    if (screen !== null) {
      // The program paints what changed, or all of it; the canvas takes what it painted.
      const at = Module._page_paint(screen, width, height, changed === null ? 1 : 0, fresh ? 1 : 0) >> 2;
      const [pixels, x, y, boxWidth, boxHeight] = Module.HEAP32.subarray(at, at + 5);
      const image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, width * height * 4), width, height);
      if (changed === null) context.putImageData(image, 0, 0);
      else if (boxWidth > 0 && boxHeight > 0) context.putImageData(image, 0, 0, x, y, boxWidth, boxHeight);
      return;
    }
    // Within a margin past the box's scaled edges (a blend reaches one pixel of its source
    // further), the clipped drawing equals the whole one; outside it nothing changed.
    const box = changed || { x: 0, y: 0, width: 320, height: 200 };
    const whole = changed === null || (box.width === 320 && box.height === 200);
    const across = width / 320, down = height / 200;
    if (!whole) {
      context.save();
      context.beginPath();
      context.rect(Math.floor((box.x - 1) * across) - 1, Math.floor((box.y - 1) * down) - 1,
                   Math.ceil((box.width + 2) * across) + 3, Math.ceil((box.height + 2) * down) + 3);
      context.clip();
    }
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, width, height);
    if (!whole) context.restore();
  }

  // Draws the whole picture again: a test compares it with what the partial drawing left.
  window.pageRedraw = () => render();

  // An animation frame is asked for only when a new picture waits, so an idle page costs nothing.
  let frameAsked = false;
  let changedSince = null;  // the source pixels changed since the last frame drawn
  function frame() {
    frameAsked = false;
    if (changedSince === null || closed) return;
    const changed = changedSince;
    const rgba = newest === null ? null : Module.HEAPU8.subarray(newest, newest + 320 * 200 * 4);
    if (webgl !== null) {
      webgl.put(rgba, changed);
    } else if (screen === null) {
      picture.data.set(rgba);
      sourceContext.putImageData(picture, 0, 0, changed.x, changed.y, changed.width, changed.height);
    }
    newest = null;
    changedSince = null;
    if (counters.firstPictureMs === null) {
      counters.firstPictureMs = performance.now();
      if (!document.body.dataset.state) document.body.dataset.state = 'running';
    }
    ++counters.picturesDrawn;
    render(drawn ? changed : null, true);
    if (!drawn) {
      drawn = true;
      keepScreenOn();
    }
  }
  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(frame);
  }
  new ResizeObserver(() => { if (drawn || closed) render(); }).observe(stage);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  element('fullscreen').addEventListener('click', toggleFullscreen);

  // Modifier keys alone are not keystrokes; F11 and Alt+Enter toggle full screen.
  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
                             'CapsLock', 'NumLock', 'ScrollLock']);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (modifiers.has(event.key) || event.repeat) return;
    keystroke = true;
  });
  stage.addEventListener('pointerdown', () => { keystroke = true; });
  // The page going away (its tab closed, another address loaded) ends the run as a keystroke does.
  window.addEventListener('pagehide', () => { keystroke = true; });

  // The program's turns: a MessageChannel message lets events and frames run, at no timer's delay.
  const channel = new MessageChannel();
  // A hidden page's timers are held back to a second or more: when it is shown again, the
  // program's wait ends at once and it waits again for what is left, on timers that keep time.
  let waiting = null;
  document.addEventListener('visibilitychange', () => {
    keepScreenOn();
    if (document.hidden || waiting === null) return;
    const { timer, resume } = waiting;
    waiting = null;
    clearTimeout(timer);
    resume();
  });
  let onTurn = null;
  channel.port1.onmessage = () => { const resume = onTurn; onTurn = null; resume(); };

  window.Module = {
    arguments: [query],
    onRuntimeInitialized: () => { counters.startedMs = lastTurn = performance.now(); },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    page: {
      resumed() {
        lastTurn = performance.now();
        if (!document.body.dataset.state) document.body.dataset.state = 'running';
      },
      // The program has kept the thread for more than half a refresh.
      busy() { return performance.now() - lastTurn > 7; },
      nextTurn(resume) { handedBack(); onTurn = resume; channel.port2.postMessage(0); },
      waitFor(ms, resume) {
        handedBack();
        waiting = { timer: setTimeout(() => { waiting = null; resume(); }, ms), resume };
      },
      scalesPictures,
      show(rgba, changed) {
        ++counters.picturesShown;
        newest = rgba;
        changedSince = union(changedSince, changed);
        askFrame();
      },
      // The painter tells the changed box itself: any box here means a picture waits.
      showPainted(painted) {
        ++counters.picturesShown;
        screen = painted;
        changedSince = { x: 0, y: 0, width: 320, height: 200 };
        askFrame();
      },
      takeKeystroke() { const waiting = keystroke; keystroke = false; return waiting; },
      close() {
        closed = true;
        counters.closed = true;
        newest = null;
        screen = null;  // the program may end and its painter go
        render();
        keepScreenOn();
      },
      showLine(text, isError) {
        counters.endedMs = performance.now();
        line.textContent = text;
        line.classList.toggle('error', isError);
        line.hidden = false;
        document.body.dataset.state = isError ? 'refused' : 'ended';
        if (isError) {
          closed = true;
          element('bar').hidden = true;  // nothing runs, nothing to end
          render();
        }
      },
      showPictureText(text) { element('picture').textContent = text; },
      notePace(passes, adapterSeconds) { counters.passes = passes; counters.adapterSeconds = adapterSeconds; },
    },
  };
})();
