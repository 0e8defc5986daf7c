"use strict";
// The script of fluxel-render's .html pages, embedded at build time. The
// page holds the map (base64 of the zlib stream the .png's pixels are
// packed as) and the palette; this colours the one through the other on the
// canvas with the window's arithmetic, at the ticks a second the canvas's
// data-speed names (negative: backwards).
(async () => {
  const canvas = document.getElementById("picture");
  const state = document.getElementById("state");
  const width = canvas.width, height = canvas.height;
  const speed = Number(canvas.dataset.speed), ticksPerSecond = Math.abs(speed);

  // German where the reader's browser is, else English. Where the device
  // is worked by touch (a phone, a tablet), the hint names a tap; elsewhere
  // a click or Space.
  const german = /^de\b/i.test(navigator.language || "");
  const touch = window.matchMedia("(pointer: coarse)").matches;
  const texts = german ? {
    lang: "de",
    name: (d) => `Startwert ${d.seed}, ${width}x${height}, Faktor ${d.factor}, ${d.palette}`,
    madeBy: "Wieder erzeugt mit ",
    runs: (tick) => `Läuft ${speed < 0 ? "rückwärts " : ""}ab Tick ${tick} mit ` +
      `${ticksPerSecond === 1 ? "1 Schritt" : ticksPerSecond + " Schritten"} je Sekunde. ` +
      (touch ? "Tippen auf das Bild hält an." : "Ein Klick auf das Bild oder die Leertaste hält an."),
    paused: (tick) => `Angehalten bei Tick ${tick}. ` +
      (touch ? "Tippen auf das Bild setzt fort." : "Ein Klick auf das Bild oder die Leertaste setzt fort."),
    cannotUnpack: "Dieser Browser kann das Bild nicht entpacken: ",
  } : {
    lang: "en",
    name: (d) => `seed ${d.seed}, ${width}x${height}, factor ${d.factor}, ${d.palette}`,
    madeBy: "Made again by ",
    runs: (tick) => `Runs ${speed < 0 ? "backwards " : ""}from tick ${tick} at ` +
      `${ticksPerSecond === 1 ? "1 tick" : ticksPerSecond + " ticks"} a second. ` +
      (touch ? "A tap on the picture pauses." : "A click on the picture or Space pauses."),
    paused: (tick) => `Paused at tick ${tick}. ` +
      (touch ? "A tap on the picture resumes." : "A click on the picture or Space resumes."),
    cannotUnpack: "This browser cannot unpack the picture: ",
  };
  document.documentElement.lang = texts.lang;
  const name = texts.name(canvas.dataset);
  document.title = "Fluxel: " + name;
  document.getElementById("name").textContent = name;
  document.getElementById("made-by").textContent = texts.madeBy;

  const decoded = (id) => {
    const text = atob(document.getElementById(id).textContent);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
      bytes[i] = text.charCodeAt(i);
    return bytes;
  };

  let map;
  try {
    const stream = new Blob([decoded("map")]).stream().pipeThrough(new DecompressionStream("deflate"));
    map = new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (error) {
    state.textContent = texts.cannotUnpack + error;
    return;
  }
  for (let i = width; i < map.length; ++i)
    map[i] += map[i - width];

  // Palette entries as the canvas stores pixels, red, green, blue, alpha in
  // memory order whatever the processor's byte order.
  const paletteBytes = decoded("palette");
  const colours = new Uint32Array(256);
  const colourBytes = new Uint8Array(colours.buffer);
  for (let i = 0; i < 256; ++i)
    colourBytes.set([paletteBytes[3 * i], paletteBytes[3 * i + 1], paletteBytes[3 * i + 2], 255], 4 * i);

  // Drawn in bands, so a large picture needs no second copy of itself.
  const context = canvas.getContext("2d");
  const bandRows = Math.max(1, Math.min(height, Math.floor((1 << 20) / width)));
  const band = context.createImageData(width, bandRows);
  const pixels = new Uint32Array(band.data.buffer);
  const shown = new Uint32Array(256);
  // The canvas's data-tick names the tick it shows.
  const draw = (tick) => {
    // Tick 0 is the still picture; tick N shows entry 1 for 0 and
    // ((v + N) mod 255) + 1 for the others, as the window's rotation does.
    const shift = Number(tick % 255n);
    for (let v = 0; v < 256; ++v)
      shown[v] = colours[tick === 0n ? v : v === 0 ? 1 : ((v + shift) % 255) + 1];
    for (let top = 0; top < height; top += bandRows) {
      const rows = Math.min(bandRows, height - top), start = top * width, count = rows * width;
      for (let i = 0; i < count; ++i)
        pixels[i] = shown[map[start + i]];
      context.putImageData(band, 0, top, 0, 0, width, rows);
    }
    canvas.dataset.tick = tick;
  };

  // The tick after the one shown. Backwards, it is the tick in 1..255 that
  // shows the colours one step back, C' = C - 1 (mod 255), as the window
  // records a rotation run backwards.
  const following = speed > 0 ? (shown) => shown + 1n : (shown) => (((shown - 2n) % 255n) + 255n) % 255n + 1n;

  let tick = BigInt(canvas.dataset.tick);
  let timer = 0;
  // Each tick is shown in turn, on a schedule of its own rather than a
  // timer's period, as timers count whole milliseconds and 1000 / speed
  // need not be one. A tick more than a period late is not made up for: the
  // schedule goes on from then, as the window's timer does.
  const period = 1000 / ticksPerSecond;
  let due = 0; // when the next tick is to be shown, in performance.now()'s milliseconds
  const run = () => {
    draw((tick = following(tick)));
    const now = performance.now();
    due += period;
    if (due < now)
      due = now + period;
    timer = setTimeout(run, due - now);
  };
  const pause = () => {
    clearTimeout(timer);
    timer = 0;
    state.textContent = texts.paused(tick);
    // The address then links this very frame.
    try {
      history.replaceState(null, "", "#tick=" + tick);
    } catch (error) {
    }
  };
  const resume = () => {
    draw(tick);
    state.textContent = texts.runs(tick);
    due = performance.now() + period;
    timer = setTimeout(run, period);
  };
  const toggle = () => (timer ? pause() : resume());
  const openFragment = () => {
    const match = /^#tick=(\d+)$/.exec(location.hash);
    if (!match)
      return false;
    clearTimeout(timer);
    timer = 0;
    tick = BigInt(match[1]);
    draw(tick);
    state.textContent = texts.paused(tick);
    return true;
  };

  canvas.addEventListener("click", toggle);
  document.addEventListener("keydown", (event) => {
    if (event.key === " " && !event.repeat && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      toggle();
    }
  });
  window.addEventListener("hashchange", openFragment);
  if (!openFragment()) {
    if (window.matchMedia("(prefers-reduced-motion: reduce)").matches) {
      draw(tick);
      state.textContent = texts.paused(tick);
    } else {
      resume();
    }
  }
})();
