// The jukebox's page: shows what the server pushes on its event stream (the glass, the status,
// the notices, the console) and sends what the person does (a finger on a button of the drawn
// remote, a key typed). Nothing here decides what a press does: the program does.
"use strict";

const token = document.querySelector('meta[name="qarvo-token"]').content;
const glass = document.getElementById("glass");
const statusLine = document.getElementById("status");
const notices = document.getElementById("notices");
const consolePane = document.getElementById("console");
const remote = document.getElementById("remote");
const bezel = document.getElementById("bezel");
const consoleBox = document.getElementById("console-box");
const consoleTitle = document.getElementById("console-title");

let page = 0; // this page's number on the server, from the stream's hello
let letGo = null; // lets go of the button held, if one is


function send(path, params) {
  if (page === 0) {
    return;
  }
  const query = new URLSearchParams(Object.assign({ page: String(page) }, params));
  // keepalive: a release sent as the page goes away still arrives.
  fetch(path + "?" + query, {
    method: "POST",
    headers: { "X-Qarvo-Token": token },
    keepalive: true,
  }).catch(() => {});
}

// A finger on a drawn button: down presses (held, it repeats as the remote does), up lets go.
function addButton(b) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = b.label;
  button.title = b.name;
  button.dataset.button = b.name;
  button.style.gridRow = String(b.row + 1);
  button.style.gridColumn = String(b.column + 1) + " / span " + String(b.span);
  button.disabled = !b.has;
  button.tabIndex = -1;
  let down = false;
  const up = () => {
    if (down) {
      down = false;
      letGo = null;
      button.classList.remove("held");
      send("remote", { action: "up" });
    }
  };
  button.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || down) {
      return;
    }
    down = true;
    letGo = up;
    try {
      button.setPointerCapture(e.pointerId); // its up comes here wherever it is let go
    } catch (_) {
      // a pointer the browser no longer knows: the up still comes to the button
    }
    button.classList.add("held");
    send("remote", { action: "down", button: b.name });
  });
  button.addEventListener("pointerup", up);
  button.addEventListener("pointercancel", up);
  button.addEventListener("lostpointercapture", up);
  remote.appendChild(button);
}

let remoteShown = "";

function showRemote(r) {
  // The buttons are made anew only when the remote changed, not for the button held.
  const buttons = JSON.stringify([r.name, r.buttons]);
  if (buttons === remoteShown) {
    for (const button of remote.querySelectorAll("button")) {
      button.classList.toggle("held", button.dataset.button === r.held);
    }
    return;
  }
  remoteShown = buttons;
  remote.replaceChildren();
  for (const b of r.buttons) {
    addButton(b);
  }
  const name = document.createElement("p");
  name.className = "name";
  name.textContent = r.name;
  name.style.gridRow = String(r.rows + 1);
  remote.appendChild(name);
}

function showConsole(c) {
  consoleBox.classList.toggle("hidden", !c.shown && c.keyMap === null);
  if (c.keyMap !== null) {
    consoleTitle.textContent = "The remote's keys (any key closes this)";
    consolePane.textContent = c.keyMap.join("\n");
    return;
  }
  consoleTitle.textContent = c.shown ? "Console" : "Console (hidden: F2)";
  const atEnd = consolePane.scrollTop + consolePane.clientHeight >= consolePane.scrollHeight - 4;
  const lines = document.createDocumentFragment();
  for (const line of c.lines) {
    const div = document.createElement("div");
    div.textContent = line.text === "" ? "\u00a0" : line.text;
    if (line.fault) {
      div.className = "fault";
    }
    lines.appendChild(div);
  }
  consolePane.replaceChildren(lines);
  if (atEnd) {
    consolePane.scrollTop = consolePane.scrollHeight;
  }
}

function showNotices(list) {
  notices.replaceChildren(...list.map((text) => {
    const li = document.createElement("li");
    li.textContent = text;
    return li;
  }));
}

function showStatus(s) {
  statusLine.textContent = s.text;
  document.body.classList.toggle("off", s.power === "off");
}

const events = new EventSource("events?token=" + encodeURIComponent(token));
events.addEventListener("hello", (e) => {
  page = JSON.parse(e.data).page;
  document.body.classList.remove("gone");
});
events.addEventListener("glass", (e) => {
  // No picture while the device is off: the glass is dark.
  bezel.classList.toggle("off", e.data === "");
  if (e.data !== "") {
    glass.src = "data:image/png;base64," + e.data;
  }
});
events.addEventListener("status", (e) => showStatus(JSON.parse(e.data)));
events.addEventListener("notices", (e) => showNotices(JSON.parse(e.data)));
events.addEventListener("console", (e) => showConsole(JSON.parse(e.data)));
events.addEventListener("remote", (e) => showRemote(JSON.parse(e.data)));
events.addEventListener("error", () => {
  page = 0;
  document.body.classList.add("gone");
  statusLine.textContent = "the jukebox's program does not answer (trying again)";
});

for (const tool of document.querySelectorAll("#tools button")) {
  tool.tabIndex = -1;
  // No focus from the mouse: a key typed later is the device's, never this button's.
  tool.addEventListener("mousedown", (e) => e.preventDefault());
  tool.addEventListener("click", () => send("command", { do: tool.dataset.command }));
}

// A page hidden or left lets go of its button (the server also lets go when the page's stream
// ends).
for (const [target, name] of [[window, "pagehide"], [window, "blur"],
                              [document, "visibilitychange"]]) {
  target.addEventListener(name, () => {
    if (letGo !== null) {
      letGo();
    }
  });
}

// Keys typed on the page go to the program, which maps them as the other front ends do; a key
// with Ctrl, Alt or Meta stays the browser's.
document.addEventListener("keydown", (e) => {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) {
    return;
  }
  const alone = ["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Dead",
                 "Unidentified", "Process"];
  if (alone.includes(e.key)) {
    return; // a modifier alone is no key
  }
  e.preventDefault();
  send("key", { key: e.key });
});
// A key's release activates nothing on the page either (Space on a focused button would).
document.addEventListener("keyup", (e) => {
  if (!(e.ctrlKey || e.altKey || e.metaKey)) {
    e.preventDefault();
  }
});
