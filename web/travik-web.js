// A thin JavaScript face for the WebAssembly build of travik (web/binding.cpp):
// it moves strings and numbers in and out of the module's memory and parses
// the JSON the binding returns. Nothing of the decoding happens here.
//
// In the page: <script src="dist/travik.js"></script> then
//   const travik = await TravikWeb.open(createTravik);
// In Node.js:
//   const travik = await require('./travik-web.js').open(require('./dist/travik-node.js'));
(function(root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.TravikWeb = api;
})(typeof self !== 'undefined' ? self : this, function() {
  'use strict';

  class Travik {
    constructor(module) {
      this.module = module;
      const f = (name, args) => module.cwrap(name, 'number', args);
      this.fn = {
        load: f('tw_load', ['number', 'number']),
        begin: f('tw_begin', ['number']),
        point: f('tw_point', ['number', 'number', 'number']),
        end: f('tw_end', ['number', 'number']),
        recognize: f('tw_recognize', ['number', 'number', 'number', 'number', 'number']),
        decodeDictionary: f('tw_decode_dictionary', ['number', 'number', 'number']),
      };
    }

    // A copy of `text` in the module's memory, NUL-terminated; free it.
    text(text) {
      const size = this.module.lengthBytesUTF8(text) + 1;
      const pointer = this.module._malloc(size);
      this.module.stringToUTF8(text, pointer, size);
      return pointer;
    }

    // A copy of the numbers in the module's memory as doubles; free it.
    doubles(values) {
      const pointer = this.module._malloc(Math.max(1, values.length) * 8);
      this.module.HEAPF64.set(values, pointer / 8);
      return pointer;
    }

    // The JSON document of a returned block, which is released.
    json(pointer) {
      if (!pointer) throw new Error('travik: out of memory');
      const text = this.module.UTF8ToString(pointer);
      this.module._free(pointer);
      return JSON.parse(text);
    }

    // Loads a gesture set from its text (`name word weight` lines); with
    // `rejectWeight` > 0 a "none of these" gesture of the word `*` is added.
    load(text, rejectWeight = 0) {
      const pointer = this.text(text);
      try {
        return this.json(this.fn.load(pointer, rejectWeight));
      } finally {
        this.module._free(pointer);
      }
    }

    // Starts a stroke: one angle per `spacing` screen units of path.
    begin(spacing) {
      return this.fn.begin(spacing) === 1;
    }

    // One pointer sample (screen coordinates, y down) of the stroke.
    point(x, y, margin) {
      return this.json(this.fn.point(x, y, margin));
    }

    // Ends the stroke: the live read-out and the word-level result.
    end(minConfidence, maxMatches) {
      return this.json(this.fn.end(minConfidence, maxMatches));
    }

    // Recognizes a finished stroke, points as [[x, y], ...] (y down).
    recognize(points, angles, minConfidence, maxMatches) {
      const pointer = this.doubles(points.flat());
      try {
        return this.json(
            this.fn.recognize(pointer, points.length, angles, minConfidence, maxMatches));
      } finally {
        this.module._free(pointer);
      }
    }

    // Decodes angles against a dictionary in the travik program's format.
    decodeDictionary(text, angles) {
      const textPointer = this.text(text);
      const anglePointer = this.doubles(angles);
      try {
        return this.json(this.fn.decodeDictionary(textPointer, anglePointer, angles.length));
      } finally {
        this.module._free(textPointer);
        this.module._free(anglePointer);
      }
    }
  }

  // Instantiates the module made by `factory` (createTravik) and wraps it.
  async function open(factory, options) {
    return new Travik(await factory(options || {}));
  }

  return {open, Travik};
});
