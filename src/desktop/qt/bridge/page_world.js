// The page's door to the native bridge: window.__TRELVO__, whose connect()
// gives the transport the page's bridge module calls through. A call goes as
// a message to the bridge's own script world, a few dozen at a time; the
// rest wait here, in order, holding the page's own text rather than copies
// of it. Nothing here is a bound the native side relies on: those hold in
// the bridge's world, whatever the page's scripts do. What is kept here sits
// in objects without a prototype, so that changes of the built-in
// prototypes by the page's scripts do not break it.
(function (config) {
  'use strict';
  if (window.__TRELVO__ || location.protocol !== 'app:' || location.host !== 'localhost') return;
  var TAG = config.tag;
  var post = window.postMessage.bind(window);
  var NativePromise = Promise;
  var freeze = Object.freeze;
  var queue = Object.create(null);  // calls not handed over yet: queue[head..tail-1]
  var head = 0;
  var tail = 0;
  var handed = Object.create(null);  // id -> characters of a call handed over and not taken yet
  var handedCalls = 0;
  var handedChars = 0;
  var listeners = Object.create(null);
  var listenerCount = 0;
  var opened = null;
  var settle = null;

  function pump() {
    while (head < tail) {
      var next = queue[head];
      var chars = next.name.length + next.args.length;
      if (handedCalls > 0 && (handedCalls >= config.maxHanded || handedChars + chars > config.maxHandedChars)) return;
      delete queue[head];
      head += 1;
      if (handed[next.id] === undefined) {
        handed[next.id] = chars;
        handedCalls += 1;
        handedChars += chars;
      }
      post({ [TAG]: 'page', kind: 'call', id: next.id, name: next.name, args: next.args }, '*');
    }
  }

  window.addEventListener('message', function (event) {
    if (event.source !== window) return;
    var d = event.data;
    if (d === null || typeof d !== 'object' || d[TAG] !== 'native') return;
    if (d.kind === 'message') {
      for (var i = 0; i < listenerCount; i++) {
        // One listener's failure is its own: the others still hear the message.
        try {
          listeners[i](d.json);
        } catch (error) {
          setTimeout(function () { throw error; });
        }
      }
    } else if (d.kind === 'taken') {
      var chars = handed[d.id];
      if (chars === undefined) return;
      delete handed[d.id];
      handedCalls -= 1;
      handedChars -= chars;
      pump();
    } else if (d.kind === 'ready' || d.kind === 'unavailable') {
      var waiting = settle;
      settle = null;
      if (!waiting) return;
      if (d.kind === 'ready') return waiting.resolve(transport);
      opened = null;
      waiting.reject(new Error('the native bridge is not available'));
    }
  });

  var transport = freeze({
    call: function (id, name, args) {
      if (typeof id !== 'number' || typeof name !== 'string' || typeof args !== 'string') {
        throw new TypeError('a call is a number and two texts');
      }
      var chars = name.length + args.length;
      if (chars > config.maxCall) {
        throw new Error('the call is too large: ' + chars + ' characters, at most ' + config.maxCall);
      }
      queue[tail] = { id: id, name: name, args: args };
      tail += 1;
      pump();
    },
    message: freeze({
      connect: function (listener) {
        listeners[listenerCount] = listener;
        listenerCount += 1;
      },
    }),
  });

  Object.defineProperty(window, '__TRELVO__', {
    value: freeze({
      label: config.label,
      connect: function () {
        if (!opened) {
          opened = new NativePromise(function (resolve, reject) { settle = { resolve: resolve, reject: reject }; });
          post({ [TAG]: 'page', kind: 'open' }, '*');
        }
        return opened;
      },
    }),
  });
})(TRELVO_CONFIG);
