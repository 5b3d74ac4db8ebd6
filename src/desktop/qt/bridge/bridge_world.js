// The page's side of the native bridge, in a script world of its own: the
// page's scripts can neither reach the web channel nor change anything this
// script relies on (the globals here are this world's own). Calls come from
// the page's world as messages. The native side reads each message of the
// channel whole on its main thread, and every message waits there in turn;
// so a call goes over the channel in pieces, and a piece goes only while few
// messages, and characters of them, wait for the native side to take them.
// The rest wait here, in order, up to a bound; past it a call is refused.
// A long answer comes back in pieces the same way, and goes on whole.
(function (config) {
  'use strict';
  presentDocument(config.presence);
  if (location.protocol !== 'app:' || location.host !== 'localhost') return;
  var TAG = config.tag;
  var native = null;
  var opening = false;
  var held = [];  // calls not on the channel yet: held[first..], in order
  var first = 0;
  var heldChars = 0;
  var current = null;  // the call going out piece by piece: { id, name, args, at }
  var out = 0;  // messages on the channel the native side has not taken yet
  var outChars = 0;

  function tell(kind, fields) {
    var message = fields || {};
    message[TAG] = 'native';
    message.kind = kind;
    window.postMessage(message, '*');
  }

  // The page's world hands over a few calls at a time and waits for this.
  function taken(id) {
    tell('taken', { id: id });
  }

  function refuse(id, error) {
    tell('message', { json: JSON.stringify({ kind: 'answer', id: id, ok: false, error: error }) });
    taken(id);
  }

  function room(chars) {
    return out === 0 || (out < config.maxOut && outChars + chars <= config.maxOutChars);
  }

  // `go` sends one message, and calls back once the native side took it.
  function send(chars, go) {
    out += 1;
    outChars += chars;
    go(function () {
      out -= 1;
      outChars -= chars;
      pump();
    });
  }

  function pump() {
    while (native) {
      if (!current) {
        if (first >= held.length) break;
        current = held[first];
        held[first++] = undefined;
        heldChars -= current.args.length;
        current.at = 0;
        taken(current.id);
      }
      var call = current;
      if (call.args.length - call.at > config.piece) {
        // A piece never ends between the two halves of a surrogate pair.
        var end = call.at + config.piece;
        var code = call.args.charCodeAt(end - 1);
        if (code >= 0xd800 && code <= 0xdbff) end -= 1;
        var piece = call.args.slice(call.at, end);
        if (!room(piece.length)) break;
        call.at += piece.length;
        send(piece.length, function (done) { native.part(call.id, piece, done); });
      } else {
        var last = call.at === 0 ? call.args : call.args.slice(call.at);
        if (!room(call.name.length + last.length)) break;
        current = null;
        send(call.name.length + last.length, function (done) { native.call(call.id, call.name, last, done); });
      }
    }
    if (first > 1024 && first * 2 > held.length) {
      held = held.slice(first);
      first = 0;
    }
  }

  function open() {
    if (native) return tell('ready');
    if (opening) return;
    opening = true;
    var tries = 0;
    (function attempt() {
      var transport = window.qt && window.qt.webChannelTransport;
      if (transport && typeof QWebChannel === 'function') {
        new QWebChannel(transport, function (channel) {
          native = channel.objects.trelvo_transport;
          // A long message comes in pieces, its last one as the message.
          var pieces = '';
          native.piece.connect(function (text) { pieces += text; });
          native.message.connect(function (json) {
            tell('message', { json: pieces + json });
            pieces = '';
          });
          opening = false;
          tell('ready');
          pump();
        });
      } else if (++tries > 200) {
        // A channel that was late once may be there on the next try.
        opening = false;
        tell('unavailable');
      } else {
        setTimeout(attempt, 10);
      }
    })();
  }

  window.addEventListener('message', function (event) {
    if (event.source !== window) return;
    var d = event.data;
    if (d === null || typeof d !== 'object' || d[TAG] !== 'page') return;
    if (d.kind === 'open') return open();
    if (d.kind !== 'call') return;
    var id = d.id;
    var name = d.name;
    var args = d.args;
    if (typeof id !== 'number' || typeof name !== 'string' || typeof args !== 'string') return;
    var chars = name.length + args.length;
    if (chars > config.maxCall) {
      return refuse(id, 'the call is too large: ' + chars + ' characters, at most ' + config.maxCall);
    }
    if (held.length - first >= config.maxHeld || heldChars + args.length > config.maxHeldChars) {
      return refuse(id, 'too many calls wait in the page for the native side: ' + (held.length - first) +
        ' calls, ' + heldChars + ' characters; try again later');
    }
    held.push({ id: id, name: name, args: args });
    heldChars += args.length;
    pump();
  });
})(TRELVO_CONFIG);

// Every document of the main frame, the engine's own included, presents
// itself first thing, so the native side can tell the application's page from
// any other document that takes the frame, and says when it goes (an empty
// address): a document made out of a javascript: URL runs its own scripts
// before this one, and must find the page already gone. A property write is
// never answered, so it leaves nothing for the channel to wait on.
function presentDocument(presence) {
  'use strict';
  var transport = window.qt && window.qt.webChannelTransport;
  if (!transport) return;
  function say(address) {
    try {
      transport.send(JSON.stringify({ type: 9, object: presence.object, property: presence.property, value: address }));
    } catch (e) {}
  }
  say(location.href);
  window.addEventListener('pagehide', function () { say(''); }, true);
}
