// The page over the agent's API. Every text from the handset or a file goes into the page
// as text (textContent), never as markup.
"use strict";

const PAGE_ROWS = 50;
const state = { families: [], family: null, panels: [], events: null };

function el(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

async function api(path, options) {
  const res = await fetch(path, Object.assign({ credentials: "same-origin" }, options));
  let body = null;
  try { body = await res.json(); } catch (e) { body = { error: "the agent answered " + res.status }; }
  return { ok: res.ok, status: res.status, body: body };
}

function option(select, value, label) {
  const o = el("option", label === undefined ? value : label);
  o.value = value;
  select.appendChild(o);
}

function showHandset(handset) {
  document.getElementById("handset").textContent =
    handset ? "handset " + handset.model + ", serial " + handset.serial : "no handset seen yet";
}

// One table: the handset's mirror or the PC table of the family shown.
function makePanel(family, side) {
  const node = document.getElementById("table-panel").content.firstElementChild.cloneNode(true);
  const panel = { family: family, side: side, node: node, offset: 0, sort: -1, desc: false, text: "" };
  node.querySelector("h2").textContent = side === "handset" ? "handset" : "PC";
  const group = node.querySelector(".group"), box = node.querySelector(".box");
  if (family.kinds.length) {
    option(group, "", "every kind");
    family.kinds.forEach(function (k) { option(group, k); });
    group.hidden = false;
  } else if (side === "handset" && family.memories.length) {
    option(group, "", "every memory");
    family.memories.filter(function (m) { return m !== "all"; }).forEach(function (m) { option(group, m); });
    group.hidden = false;
  }
  if (family.boxes.length) {
    option(box, "", "every box");
    family.boxes.forEach(function (b) { option(box, b); });
    box.hidden = false;
  }
  const head = node.querySelector("thead tr");
  family.headings.forEach(function (h, i) {
    const th = el("th", h);
    th.addEventListener("click", function () {
      panel.desc = panel.sort === i ? !panel.desc : false;
      panel.sort = i;
      panel.offset = 0;
      refresh(panel);
    });
    head.appendChild(th);
  });
  let timer = null;
  node.querySelector(".filter").addEventListener("input", function (e) {
    clearTimeout(timer);
    timer = setTimeout(function () { panel.text = e.target.value; panel.offset = 0; refresh(panel); }, 150);
  });
  group.addEventListener("change", function () { panel.offset = 0; refresh(panel); });
  box.addEventListener("change", function () { panel.offset = 0; refresh(panel); });
  node.querySelector(".prev").addEventListener("click", function () {
    panel.offset = Math.max(0, panel.offset - PAGE_ROWS); refresh(panel);
  });
  node.querySelector(".next").addEventListener("click", function () {
    panel.offset += PAGE_ROWS; refresh(panel);
  });
  return panel;
}

async function refresh(panel) {
  const q = new URLSearchParams({ side: panel.side, offset: panel.offset, limit: PAGE_ROWS, q: panel.text });
  const group = panel.node.querySelector(".group").value, box = panel.node.querySelector(".box").value;
  if (group) q.set(panel.family.kinds.length ? "kind" : "mem", group);
  if (box) q.set("box", box);
  if (panel.sort >= 0) { q.set("sort", panel.sort); q.set("desc", panel.desc ? "1" : "0"); }
  const r = await api("/api/" + panel.family.name + "?" + q.toString());
  const note = panel.node.querySelector(".note");
  if (!r.ok) { note.textContent = r.body.error; return; }
  const page = r.body;
  const body = panel.node.querySelector("tbody");
  const rows = document.createDocumentFragment();
  page.rows.forEach(function (cells) {
    const tr = el("tr");
    cells.forEach(function (c) { tr.appendChild(el("td", c)); });
    rows.appendChild(tr);
  });
  body.replaceChildren(rows);
  panel.node.querySelectorAll("th").forEach(function (th, i) {
    if (i === panel.sort) th.setAttribute("aria-sort", panel.desc ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
  });
  const last = Math.min(page.offset + page.rows.length, page.total);
  panel.node.querySelector(".count").textContent =
    page.total ? (page.offset + 1) + "\u2013" + last + " of " + page.total : "no rows";
  panel.node.querySelector(".prev").disabled = page.offset === 0;
  panel.node.querySelector(".next").disabled = last >= page.total;
  note.textContent = page.lines.join("\n");
}

function showTab(family) {
  state.family = family;
  document.querySelectorAll("#tabs button").forEach(function (b) {
    b.setAttribute("aria-selected", b.textContent === family.name ? "true" : "false");
  });
  const mem = document.getElementById("load-mem");
  mem.replaceChildren();
  if (family.memoryOptional) option(mem, "", "every one");
  family.memories.forEach(function (m) { option(mem, m); });
  if (family.memories.indexOf("all") >= 0) mem.value = "all";
  mem.parentElement.hidden = mem.options.length === 0;
  state.panels = [makePanel(family, "handset"), makePanel(family, "pc")];
  document.getElementById("tables").replaceChildren(state.panels[0].node, state.panels[1].node);
  state.panels.forEach(refresh);
}

function showProgress(p) {
  const bar = document.getElementById("bar");
  bar.hidden = false;
  bar.max = Math.max(1, p.total);
  bar.value = Math.min(p.done, bar.max);
}

function showResult(end) {
  const result = document.getElementById("result");
  result.hidden = false;
  result.className = end.exit === 0 ? "" : "failed";
  result.textContent = end.lines.join("\n") + (end.lines.length ? "\n" : "") + "exit status " + end.exit;
}

// The running task's events: its progress, its lines, its end.
function follow() {
  if (state.events) state.events.close();
  const status = document.getElementById("status");
  const events = new EventSource("/api/events");
  state.events = events;
  document.getElementById("load").disabled = true;
  events.addEventListener("progress", function (e) { showProgress(JSON.parse(e.data)); });
  events.addEventListener("line", function (e) { status.textContent = JSON.parse(e.data).text; });
  events.addEventListener("end", function (e) {
    const end = JSON.parse(e.data);
    events.close();
    state.events = null;
    document.getElementById("load").disabled = false;
    status.textContent = end.exit === 0 ? "done" : "ended with exit status " + end.exit;
    showResult(end);
    start();
  });
  events.onerror = function () {
    events.close();
    state.events = null;
    document.getElementById("load").disabled = false;
  };
}

async function load() {
  const body = { family: state.family.name };
  const mem = document.getElementById("load-mem").value;
  if (mem) body.mem = mem;
  document.getElementById("result").hidden = true;
  const r = await api("/api/load", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body)
  });
  if (!r.ok) { document.getElementById("status").textContent = r.body.error; return; }
  document.getElementById("status").textContent = "loading the " + state.family.name;
  follow();
}

async function start() {
  const r = await api("/api/state");
  if (!r.ok) { document.getElementById("status").textContent = r.body.error; return; }
  showHandset(r.body.handset);
  const task = r.body.task;
  if (!state.families.length) {
    state.families = r.body.families;
    const tabs = document.getElementById("tabs");
    state.families.forEach(function (f) {
      const b = el("button", f.name);
      b.type = "button";
      b.setAttribute("role", "tab");
      b.addEventListener("click", function () { showTab(f); });
      tabs.appendChild(b);
    });
    showTab(state.families[0]);
    if (task && task.running) {
      document.getElementById("status").textContent = "the " + task.task + " started at " + task.started + " is running";
      if (task.progress) showProgress(task.progress);
      follow();
    }
  } else {
    state.panels.forEach(refresh);
  }
}

document.addEventListener("DOMContentLoaded", function () {
  document.getElementById("load").addEventListener("click", load);
  start();
});
