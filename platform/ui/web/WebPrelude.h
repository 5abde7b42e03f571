// The page model scripts see, written in the script language over a few
// native calls (`N`): window as the global object, document and elements
// over the native tree, location, timers, events, navigator and console.
// Compiled at build time (WebPreludeCompiler.cpp) and run once per page; it
// returns the hooks the host calls back through.
#pragma once

namespace cb::ui::detail {

// Runs once per page as a function called with the global object as `this`, taking the native
// calls `N` and the user agent. Each node id gets one cached wrapper, so the same id always gives
// the same object. dispatchEvent builds its path from the target up through parentNode, then the
// document and window when the event bubbles. It delivers to a copy of each listener list, then to
// the `on` property or, failing that, the `on` attribute compiled with new Function; a false
// return cancels. Timer callbacks live here by the id N.setTimeout returns and are dropped before
// they run; string callbacks run through indirect eval at global scope.
inline constexpr const char* kWebPrelude = R"JS((function (N, userAgent) {
  var global = this;
  var wrappers = {};
  var timers = {};

  function idOf(node) {
    return node && typeof node.__id === 'number' ? node.__id : -1;
  }
  function wrap(id) {
    if (typeof id !== 'number' || id < 0) return null;
    var w = wrappers[id];
    if (!w) {
      w = N.isText(id) ? new Text(id) : new Element(id);
      wrappers[id] = w;
    }
    return w;
  }
  function wrapAll(ids) {
    var out = [];
    for (var i = 0; i < ids.length; i++) out.push(wrap(ids[i]));
    return out;
  }
  function log(text) {
    try { N.log(String(text)); } catch (e) {}
  }

  // ---- events ----
  function Event(type) {
    this.type = type === undefined ? '' : String(type);
    this.bubbles = false;
    this.cancelable = false;
    this.defaultPrevented = false;
    this.target = null;
    this.currentTarget = null;
    this.timeStamp = 0;
    this.__stopped = false;
  }
  Event.prototype.initEvent = function (type, bubbles, cancelable) {
    this.type = String(type);
    this.bubbles = !!bubbles;
    this.cancelable = !!cancelable;
  };
  Event.prototype.preventDefault = function () {
    if (this.cancelable) this.defaultPrevented = true;
  };
  Event.prototype.stopPropagation = function () {
    this.__stopped = true;
  };
  Event.prototype.stopImmediatePropagation = Event.prototype.stopPropagation;

  var eventMethods = {
    addEventListener: function (type, listener) {
      if (!listener) return;
      var all = this.__listeners || (this.__listeners = {});
      var list = all[type] || (all[type] = []);
      for (var i = 0; i < list.length; i++) if (list[i] === listener) return;
      list.push(listener);
    },
    removeEventListener: function (type, listener) {
      var list = this.__listeners && this.__listeners[type];
      if (!list) return;
      for (var i = 0; i < list.length; i++)
        if (list[i] === listener) {
          list.splice(i, 1);
          return;
        }
    },
    dispatchEvent: function (event) {
      event.target = this;
      var path = [this];
      if (event.bubbles && this !== global) {
        for (var p = this.parentNode; p; p = p.parentNode) path.push(p);
        if (path[path.length - 1] === document.documentElement) path.push(document);
        if (path[path.length - 1] === document) path.push(global);
      }
      for (var k = 0; k < path.length && !event.__stopped; k++) deliver(path[k], event);
      return !event.defaultPrevented;
    }
  };
  function deliver(target, event) {
    event.currentTarget = target;
    var list = target.__listeners && target.__listeners[event.type];
    if (list) {
      list = list.slice();
      for (var i = 0; i < list.length; i++) {
        try {
          if (typeof list[i] === 'function') list[i].call(target, event);
          else if (list[i] && typeof list[i].handleEvent === 'function') list[i].handleEvent(event);
        } catch (e) {
          log('uncaught in ' + event.type + ' listener: ' + e);
        }
      }
    }
    var handler = target['on' + event.type];
    if (typeof handler !== 'function' && typeof target.__id === 'number') {
      var text = N.getAttr(target.__id, 'on' + event.type);
      if (text !== null) handler = new Function('event', text);
    }
    if (typeof handler === 'function') {
      try {
        if (handler.call(target, event) === false) event.preventDefault();
      } catch (e) {
        log('uncaught in on' + event.type + ': ' + e);
      }
    }
  }
  function mix(target, source) {
    for (var k in source) target[k] = source[k];
  }

  // ---- nodes ----
  function Node(id) {
    Object.defineProperty(this, '__id', { value: id });
  }
  mix(Node.prototype, eventMethods);
  function accessor(proto, name, get, set) {
    Object.defineProperty(proto, name, { get: get, set: set || function () {}, configurable: true });
  }
  accessor(Node.prototype, 'parentNode', function () { return wrap(N.parent(this.__id)); });
  accessor(Node.prototype, 'parentElement', function () { return wrap(N.parent(this.__id)); });
  accessor(Node.prototype, 'childNodes', function () { return wrapAll(N.children(this.__id)); });
  accessor(Node.prototype, 'firstChild', function () {
    var c = N.children(this.__id);
    return c.length ? wrap(c[0]) : null;
  });
  accessor(Node.prototype, 'lastChild', function () {
    var c = N.children(this.__id);
    return c.length ? wrap(c[c.length - 1]) : null;
  });
  function sibling(node, step) {
    var p = N.parent(node.__id);
    if (p < 0) return null;
    var c = N.children(p);
    for (var i = 0; i < c.length; i++) if (c[i] === node.__id) return wrap(c[i + step] === undefined ? -1 : c[i + step]);
    return null;
  }
  accessor(Node.prototype, 'nextSibling', function () { return sibling(this, 1); });
  accessor(Node.prototype, 'previousSibling', function () { return sibling(this, -1); });
  accessor(Node.prototype, 'ownerDocument', function () { return document; });
  accessor(Node.prototype, 'textContent', function () { return N.text(this.__id); },
           function (v) { N.setText(this.__id, String(v)); });
  Node.prototype.appendChild = function (child) {
    if (!N.insert(this.__id, idOf(child), -1)) throw new Error('HierarchyRequestError');
    return child;
  };
  Node.prototype.insertBefore = function (child, before) {
    if (!N.insert(this.__id, idOf(child), before ? idOf(before) : -1)) throw new Error('HierarchyRequestError');
    return child;
  };
  Node.prototype.removeChild = function (child) {
    if (!N.remove(this.__id, idOf(child))) throw new Error('NotFoundError');
    return child;
  };
  Node.prototype.replaceChild = function (child, old) {
    this.insertBefore(child, old);
    return this.removeChild(old);
  };
  Node.prototype.hasChildNodes = function () { return N.children(this.__id).length > 0; };
  Node.prototype.contains = function (other) {
    for (var n = other; n; n = n.parentNode) if (n === this) return true;
    return false;
  };

  function Text(id) { Node.call(this, id); }
  Text.prototype = Object.create(Node.prototype);
  Text.prototype.nodeType = 3;
  Text.prototype.nodeName = '#text';
  accessor(Text.prototype, 'data', function () { return N.text(this.__id); },
           function (v) { N.setText(this.__id, String(v)); });
  accessor(Text.prototype, 'nodeValue', function () { return N.text(this.__id); },
           function (v) { N.setText(this.__id, String(v)); });

  function Element(id) { Node.call(this, id); }
  Element.prototype = Object.create(Node.prototype);
  Element.prototype.nodeType = 1;
  accessor(Element.prototype, 'tagName', function () { return N.tag(this.__id).toUpperCase(); });
  accessor(Element.prototype, 'nodeName', function () { return N.tag(this.__id).toUpperCase(); });
  accessor(Element.prototype, 'children', function () {
    var out = [], c = this.childNodes;
    for (var i = 0; i < c.length; i++) if (c[i].nodeType === 1) out.push(c[i]);
    return out;
  });
  function reflect(name, attr) {
    accessor(Element.prototype, name, function () {
      var v = N.getAttr(this.__id, attr);
      return v === null ? '' : v;
    }, function (v) { N.setAttr(this.__id, attr, String(v)); });
  }
  reflect('id', 'id');
  reflect('className', 'class');
  reflect('name', 'name');
  reflect('type', 'type');
  reflect('title', 'title');
  reflect('alt', 'alt');
  reflect('target', 'target');
  reflect('width', 'width');
  reflect('height', 'height');
  function urlReflect(name) {
    accessor(Element.prototype, name, function () {
      var v = N.getAttr(this.__id, name);
      return v === null ? '' : N.resolve(v);
    }, function (v) { N.setAttr(this.__id, name, String(v)); });
  }
  urlReflect('src');
  urlReflect('href');
  accessor(Element.prototype, 'innerHTML', function () { return N.innerHTML(this.__id); },
           function (v) { N.setInnerHTML(this.__id, String(v)); });
  accessor(Element.prototype, 'innerText', function () { return N.text(this.__id); },
           function (v) { N.setText(this.__id, String(v)); });
  accessor(Element.prototype, 'text', function () { return N.text(this.__id); },
           function (v) { N.setText(this.__id, String(v)); });
  Element.prototype.getAttribute = function (name) { return N.getAttr(this.__id, String(name)); };
  Element.prototype.setAttribute = function (name, value) { N.setAttr(this.__id, String(name), String(value)); };
  Element.prototype.removeAttribute = function (name) { N.removeAttr(this.__id, String(name)); };
  Element.prototype.hasAttribute = function (name) { return N.getAttr(this.__id, String(name)) !== null; };
  Element.prototype.getElementsByTagName = function (tag) {
    return wrapAll(N.byTag(String(tag), this.__id));
  };
  Element.prototype.click = function () {
    var event = new Event('click');
    event.initEvent('click', true, true);
    return this.dispatchEvent(event);
  };
  var styleNames = ['backgroundColor', 'background', 'color', 'display', 'visibility', 'width', 'height',
                    'fontSize', 'margin', 'textAlign'];
  function cssName(name) {
    return name.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
  }
  function Style(id) { Object.defineProperty(this, '__id', { value: id }); }
  for (var s = 0; s < styleNames.length; s++) {
    (function (css) {
      accessor(Style.prototype, styleNames[s], function () { return N.getStyle(this.__id, css); },
               function (v) { N.setStyle(this.__id, css, String(v)); });
    })(cssName(styleNames[s]));
  }
  Style.prototype.setProperty = function (name, value) { N.setStyle(this.__id, String(name), String(value)); };
  Style.prototype.getPropertyValue = function (name) { return N.getStyle(this.__id, String(name)); };
  accessor(Element.prototype, 'style', function () {
    if (!this.__style) Object.defineProperty(this, '__style', { value: new Style(this.__id) });
    return this.__style;
  });

  // ---- location ----
  function Location() {}
  accessor(Location.prototype, 'href', function () { return N.url(); }, function (v) { N.navigate(String(v)); });
  var parts = ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'];
  for (var p = 0; p < parts.length; p++) {
    (function (part) {
      accessor(Location.prototype, part, function () { return N.urlPart(part); });
    })(parts[p]);
  }
  Location.prototype.assign = function (url) { N.navigate(String(url)); };
  Location.prototype.replace = function (url) { N.navigate(String(url)); };
  Location.prototype.reload = function () { N.navigate(N.url()); };
  Location.prototype.toString = function () { return N.url(); };
  var location = new Location();

  // ---- document ----
  function Document() {}
  mix(Document.prototype, eventMethods);
  Document.prototype.nodeType = 9;
  Document.prototype.nodeName = '#document';
  var document = new Document();
  accessor(Document.prototype, 'documentElement', function () { return wrap(N.root()); });
  accessor(Document.prototype, 'head', function () { return wrap(N.head()); });
  accessor(Document.prototype, 'body', function () { return wrap(N.body()); });
  accessor(Document.prototype, 'parentNode', function () { return null; });
  accessor(Document.prototype, 'readyState', function () { return N.readyState(); });
  accessor(Document.prototype, 'location', function () { return location; }, function (v) { N.navigate(String(v)); });
  accessor(Document.prototype, 'URL', function () { return N.url(); });
  accessor(Document.prototype, 'referrer', function () { return ''; });
  accessor(Document.prototype, 'cookie', function () { return ''; });
  accessor(Document.prototype, 'title', function () {
    var t = N.byTag('title', N.root());
    return t.length ? N.text(t[0]) : '';
  });
  Document.prototype.createElement = function (tag) {
    var id = N.createElement(String(tag));
    if (id < 0) throw new RangeError('document too large');
    return wrap(id);
  };
  Document.prototype.createTextNode = function (text) {
    var id = N.createText(String(text));
    if (id < 0) throw new RangeError('document too large');
    return wrap(id);
  };
  Document.prototype.getElementById = function (id) { return wrap(N.byId(String(id))); };
  Document.prototype.getElementsByTagName = function (tag) { return wrapAll(N.byTag(String(tag), N.root())); };
  Document.prototype.createEvent = function () { return new Event(''); };
  Document.prototype.write = function () {
    N.write(Array.prototype.join.call(arguments, ''));
  };
  Document.prototype.writeln = function () {
    N.write(Array.prototype.join.call(arguments, '') + '\n');
  };

  // ---- window ----
  mix(global, eventMethods);
  global.window = global;
  global.self = global;
  global.top = global;
  global.parent = global;
  global.document = document;
  global.Event = Event;
  Object.defineProperty(global, 'location', { get: function () { return location; },
                                              set: function (v) { N.navigate(String(v)); } });
  global.navigator = { userAgent: userAgent, language: 'en-US', platform: 'Linux', cookieEnabled: false };
  Object.defineProperty(global, 'innerWidth', { get: function () { return N.viewport()[0]; } });
  Object.defineProperty(global, 'innerHeight', { get: function () { return N.viewport()[1]; } });
  global.setTimeout = function (callback, delay) {
    var args = Array.prototype.slice.call(arguments, 2);
    var id = N.setTimeout(Number(delay) || 0);
    if (id > 0) timers[id] = { callback: callback, args: args };
    return id;
  };
  global.clearTimeout = function (id) {
    id = Number(id);
    if (timers[id]) {
      delete timers[id];
      N.clearTimeout(id);
    }
  };
  global.console = { log: log, info: log, warn: log, error: log, debug: log };
  global.alert = function (text) { log('alert: ' + text); };
  global.Image = function (width, height) {
    var img = document.createElement('img');
    if (width !== undefined) img.width = width;
    if (height !== undefined) img.height = height;
    return img;
  };

  // ---- what the host calls ----
  return {
    fireTimer: function (id) {
      var t = timers[id];
      if (!t) return;
      delete timers[id];
      if (typeof t.callback === 'function') t.callback.apply(global, t.args);
      else (0, eval)(String(t.callback));
    },
    fire: function (targetName, type, bubbles) {
      var target = targetName === 'window' ? global : document;
      var event = new Event(type);
      event.initEvent(type, bubbles, false);
      target.dispatchEvent(event);
    },
    fireOnElement: function (id, type) {
      var el = wrap(id);
      if (!el) return true;
      var event = new Event(type);
      event.initEvent(type, true, true);
      return el.dispatchEvent(event);
    },
    runAttribute: function (id, attribute) {
      var text = N.getAttr(id, attribute);
      if (text !== null) new Function('event', text).call(wrap(id), new Event(attribute.substring(2)));
    }
  };
}))JS";

}  // namespace cb::ui::detail
