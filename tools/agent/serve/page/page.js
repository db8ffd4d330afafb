// The page over the agent's API. Every text from the handset or a file goes into the page
// as text (textContent), never as markup.
"use strict";

const PAGE_ROWS = 50;
const state = { families: [], family: null, panels: [], events: null, plan: null, limits: null, boxCounts: {}, orgForm: null };

// Each view's reads are numbered: the answer to a read a newer one overtook (a slow read begun
// before a task, a refresh after its end) is dropped, so that it never paints over the newer.
const turns = {};
function turn(view) {
  const n = (turns[view] = (turns[view] || 0) + 1);
  return function () { return turns[view] === n; };
}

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
  const panel = { family: family, side: side, node: node, offset: 0, sort: -1, desc: false, text: "", view: "panel-" + side };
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
  const current = turn(panel.view);
  const q = new URLSearchParams({ side: panel.side, offset: panel.offset, limit: PAGE_ROWS, q: panel.text });
  const group = panel.node.querySelector(".group").value, box = panel.node.querySelector(".box").value;
  if (group) q.set(panel.family.kinds.length ? "kind" : "mem", group);
  if (box) q.set("box", box);
  if (panel.sort >= 0) { q.set("sort", panel.sort); q.set("desc", panel.desc ? "1" : "0"); }
  const r = await api("/api/" + panel.family.name + "?" + q.toString());
  if (!current() || state.panels.indexOf(panel) < 0) return;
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
  showActions(family);
  document.querySelectorAll("#tabs button").forEach(function (b) {
    b.setAttribute("aria-selected", b.textContent === family.name ? "true" : "false");
  });
  const mem = document.getElementById("load-mem");
  mem.replaceChildren();
  if (family.memoryOptional) option(mem, "", "every one");
  family.memories.forEach(function (m) { option(mem, m); });
  if (family.memories.indexOf("all") >= 0) mem.value = "all";
  mem.parentElement.hidden = mem.options.length === 0;
  showSyncControls(family);
  showEditForm(family);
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

// The handset's buttons wait while a task runs.
function busy(running) {
  ["load", "sync-plan", "sync-archive", "sync-carry"].forEach(function (id) {
    document.getElementById(id).disabled = running;
  });
}

// The running task's events: its progress, its lines, its end.
function follow() {
  if (state.events) state.events.close();
  const status = document.getElementById("status");
  const events = new EventSource("/api/events");
  state.events = events;
  busy(true);
  events.addEventListener("progress", function (e) { showProgress(JSON.parse(e.data)); });
  events.addEventListener("line", function (e) { status.textContent = JSON.parse(e.data).text; });
  events.addEventListener("sync", function (e) { showPlan(JSON.parse(e.data)); });
  events.addEventListener("send", function (e) {
    document.getElementById("send-state").textContent = JSON.parse(e.data).state;
  });
  events.addEventListener("end", function (e) {
    const end = JSON.parse(e.data);
    events.close();
    state.events = null;
    busy(false);
    status.textContent = end.exit === 0 ? "done" : "ended with exit status " + end.exit;
    showResult(end);
    start();
  });
  events.onerror = function () {
    events.close();
    state.events = null;
    busy(false);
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

// The sync: its plan first (a dry run), then "carry out" with the side picked for each
// conflict; a conflict left unpicked stays as it is, as on the command line.
function showSyncControls(family) {
  const controls = document.getElementById("sync-controls");
  document.getElementById("sync-plan-view").hidden = true;
  state.plan = null;
  controls.hidden = !family.sync;
  if (!family.sync) return;
  const mem = document.getElementById("sync-mem");
  mem.replaceChildren();
  if (family.sync.memories.length) family.sync.memories.forEach(function (m) { option(mem, m); });
  else { option(mem, "", "every kind"); family.kinds.forEach(function (k) { option(mem, k); }); }
  document.getElementById("sync-plan").hidden = family.sync.archive;
  document.getElementById("sync-archive").hidden = !family.sync.archive;
}

function syncRequest(dryRun, take) {
  const body = { family: state.family.name, dryRun: dryRun };
  const chosen = document.getElementById("sync-mem").value;
  if (state.family.sync.memories.length) body.mem = chosen;
  else if (chosen) body.kind = chosen;
  if (take) body.take = take;
  return body;
}

async function sync(body) {
  document.getElementById("result").hidden = true;
  if (body.dryRun) document.getElementById("sync-plan-view").hidden = true;
  const r = await api("/api/sync", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body)
  });
  if (!r.ok) { document.getElementById("status").textContent = r.body.error; return; }
  state.plan = body.dryRun ? body : null;
  document.getElementById("status").textContent = (body.dryRun ? "planning the sync of the " : "syncing the ") + state.family.name;
  follow();
}

function showPlan(event) {
  const view = document.getElementById("sync-plan-view");
  if (!event.dryRun) { view.hidden = true; return; }
  const changes = document.getElementById("sync-changes"), conflicts = document.getElementById("sync-conflicts");
  changes.replaceChildren();
  conflicts.replaceChildren();
  let n = 0;
  event.syncs.forEach(function (s) {
    s.changes.forEach(function (c) { changes.appendChild(el("li", c.line)); });
    s.refused.forEach(function (r) { const li = el("li", r); li.className = "refused"; changes.appendChild(li); });
    s.conflicts.forEach(function (c) {
      const box = el("fieldset");
      box.className = "conflict";
      box.dataset.entry = c.name;
      box.appendChild(el("legend", c.name + " (" + c.what + ")"));
      const table = el("table"), head = el("tr");
      ["field", "handset", "PC"].forEach(function (h) { head.appendChild(el("th", h)); });
      table.appendChild(head);
      c.fields.forEach(function (f) {
        const tr = el("tr");
        [f.field, f.handset, f.pc].forEach(function (v) { tr.appendChild(el("td", v)); });
        table.appendChild(tr);
      });
      box.appendChild(table);
      [["", "leave it"], ["handset", "take the handset's"], ["pc", "take the PC's"]].forEach(function (choice) {
        const input = el("input");
        input.type = "radio";
        input.name = "take-" + n;
        input.value = choice[0];
        input.className = "take-" + (choice[0] || "none");
        if (!choice[0]) input.checked = true;
        const label = el("label");
        label.append(input, " " + choice[1]);
        box.appendChild(label);
      });
      conflicts.appendChild(box);
      n += 1;
    });
  });
  if (!changes.children.length && !n) changes.appendChild(el("li", "nothing to change"));
  view.hidden = false;
}

function carryOut() {
  if (!state.plan) return;
  const take = {};
  document.querySelectorAll("#sync-conflicts .conflict").forEach(function (box) {
    const picked = box.querySelector("input:checked");
    if (picked && picked.value) take[box.dataset.entry] = picked.value;
  });
  const body = Object.assign({}, state.plan, { dryRun: false, take: take });
  document.getElementById("sync-plan-view").hidden = true;
  sync(body);
}

// The PC entry's form: each field as import takes a line's, with the memory's limit beside it.
// The organiser's follows the kind picked: its fields, their choices and limits come from the
// agent (GET /api/organiser/form), as the library's own tables give them.
const PHONEBOOK_FIELDS = [["m_strName", "name"], ["m_strNumber1", "number 1"], ["m_strNumber2", "number 2"],
                          ["m_strEmail1", "e-mail 1"], ["m_strNote", "note"], ["m_strUrl", "URL"]];
const UID_FIELD = { key: "uid", name: "UID (replaces that entry)", input: "text", limit: "" };

// The phonebook's limits, as each memory reported them at the last sync.
function showLimits() {
  const mem = document.getElementById("pc-edit-mem").value;
  const limits = (state.limits && state.limits[mem]) || {};
  document.querySelectorAll("#pc-edit-fields .limit[data-field]").forEach(function (span) {
    const key = span.dataset.field.replace(/[0-9]+$/, "");
    span.textContent = limits[key] ? "at most " + limits[key] + " characters" : "";
  });
}

// One field: a box for a text, a number or a time, a list for a choice, its limit beside it.
function fieldBox(f, memoryLimit) {
  const label = el("label", f.name + " ");
  let input;
  if (f.input === "choice") {
    input = el("select");
    option(input, "", "\u2014");  // none given: a new entry's default, an edit's value kept
    f.choices.forEach(function (c) { option(input, String(c.value), c.words); });
  } else {
    input = el("input");
    input.type = f.input === "time" ? "datetime-local" : f.input === "number" ? "number" : "text";
  }
  input.name = f.key;
  input.id = "pc-edit-" + f.key;
  // A choice's value is a code, but a category is its text.
  input.dataset.input = f.input === "choice" && f.choices.length && typeof f.choices[0].value === "number" ? "number" : f.input;
  const limit = el("span", f.limit || "");
  limit.className = "limit";
  if (memoryLimit) limit.dataset.field = f.key;
  label.append(input, " ", limit);
  return label;
}

function showOrganiserFields() {
  const box = document.getElementById("pc-edit-fields");
  const kinds = (state.orgForm && state.orgForm.kinds) || [];
  const chosen = document.getElementById("pc-edit-kind").value;
  const kind = kinds.find(function (k) { return k.kind === chosen; });
  document.getElementById("pc-edit-kind-limit").textContent = kind ? kind.limit : "";
  box.replaceChildren.apply(box, (kind ? kind.fields.concat([UID_FIELD]) : []).map(function (f) { return fieldBox(f, false); }));
}

async function loadOrganiserForm() {
  const current = turn("organiser-form");
  const r = await api("/api/organiser/form");
  if (!current() || !state.family || state.family.name !== "organiser") return;
  const said = document.getElementById("pc-edit-said");
  if (!r.ok) { said.className = "failed"; said.textContent = r.body.error; return; }
  // Drawn again only when the handset's family changed: what the person typed stays.
  if (state.orgForm && JSON.stringify(state.orgForm) === JSON.stringify(r.body) && document.getElementById("pc-edit-kind").options.length) return;
  state.orgForm = r.body;
  const kind = document.getElementById("pc-edit-kind"), was = kind.value;
  kind.replaceChildren();
  r.body.kinds.forEach(function (k) { option(kind, k.kind); });
  if (was && r.body.kinds.some(function (k) { return k.kind === was; })) kind.value = was;
  showOrganiserFields();
}

function showEditForm(family) {
  const form = document.getElementById("pc-edit");
  const organiser = family.name === "organiser";
  form.hidden = !organiser && family.name !== "phonebook";
  if (form.hidden) return;
  document.getElementById("pc-edit-mem").parentElement.hidden = organiser;
  document.getElementById("pc-edit-kind").parentElement.hidden = !organiser;
  document.getElementById("pc-edit-said").textContent = "";
  const box = document.getElementById("pc-edit-fields");
  if (organiser) {
    box.replaceChildren();
    state.orgForm = null;
    document.getElementById("pc-edit-kind").replaceChildren();
    loadOrganiserForm();
    return;
  }
  box.replaceChildren.apply(box, PHONEBOOK_FIELDS.map(function (f) {
    return fieldBox({ key: f[0], name: f[1], input: "text", limit: "" }, true);
  }).concat([fieldBox(UID_FIELD, false)]));
  showLimits();
}

async function editPc(body) {
  const said = document.getElementById("pc-edit-said");
  const r = await api("/api/" + state.family.name + "/pc", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body)
  });
  said.className = r.ok ? "" : "failed";
  said.textContent = r.ok ? r.body.lines.join("\n") : r.body.error;
  if (r.ok) state.panels.forEach(refresh);
}

// A field's value as a line carries it: a time to the second, a code as a number.
function lineValue(input) {
  if (input.dataset.input === "time") return input.value.length === 16 ? input.value + ":00" : input.value;
  if (input.dataset.input === "number") return Number(input.value);
  return input.value;
}

function saveEntry(e) {
  e.preventDefault();
  const entry = {};
  document.querySelectorAll("#pc-edit-fields input, #pc-edit-fields select").forEach(function (input) {
    if (input.value) entry[input.name] = lineValue(input);
  });
  if (state.family.name === "organiser") {
    const kind = ((state.orgForm && state.orgForm.kinds) || []).find(function (k) {
      return k.kind === document.getElementById("pc-edit-kind").value;
    });
    if (kind) entry.m_eClass = kind.class;
  }
  const body = { entry: entry };
  const index = document.getElementById("pc-edit-index").value;
  if (index) body.index = Number(index);  // the entry of that index replaced
  editPc(body);
}

function deleteEntry() {
  editPc({ delete: Number(document.getElementById("pc-edit-index").value) });
}

async function start() {
  const r = await api("/api/state");
  if (!r.ok) { document.getElementById("status").textContent = r.body.error; return; }
  showHandset(r.body.handset);
  state.limits = r.body.limits;
  showLimits();
  // The handset seen may be of another family now: its organiser form with it.
  if (state.family && state.family.name === "organiser") loadOrganiserForm();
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
  refreshActions();
}

document.addEventListener("DOMContentLoaded", function () {
  document.getElementById("load").addEventListener("click", load);
  document.getElementById("sync-plan").addEventListener("click", function () { sync(syncRequest(true)); });
  document.getElementById("sync-archive").addEventListener("click", function () { sync(syncRequest(false)); });
  document.getElementById("sync-carry").addEventListener("click", carryOut);
  document.getElementById("pc-edit").addEventListener("submit", saveEntry);
  document.getElementById("pc-edit-delete").addEventListener("click", deleteEntry);
  document.getElementById("pc-edit-mem").addEventListener("change", showLimits);
  document.getElementById("pc-edit-kind").addEventListener("change", showOrganiserFields);
  wireActions();
  start();
});

// ---- backup and restore, sending a message, the messages' boxes and threads ----

function post(path, body) {
  return api(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}) });
}

// A handset task asked for from the page: its refusal in words, else its events followed.
async function startTask(path, body, words) {
  document.getElementById("result").hidden = true;
  const r = await post(path, body);
  if (!r.ok) { document.getElementById("status").textContent = r.body.error; return false; }
  document.getElementById("status").textContent = words;
  follow();
  return true;
}

async function refreshBackups() {
  const current = turn("backups");
  const r = await api("/api/backups");
  if (!current()) return;
  const list = document.getElementById("backup-list"), note = document.getElementById("backup-note");
  if (!r.ok) { note.textContent = r.body.error; return; }
  const chosen = list.value;
  list.replaceChildren();
  r.body.backups.forEach(function (b) {
    option(list, b.name, b.name + " (" + b.time + ")");
  });
  if (chosen) list.value = chosen;
  document.getElementById("restore").disabled = r.body.backups.length === 0;
  note.textContent = r.body.backups.length ? "" : "no backup yet";
}

function destinations() {
  return document.getElementById("send-to").value.split(",").map(function (n) { return n.trim(); })
    .filter(function (n) { return n.length > 0; });
}

let countTimer = null;
function countText() {
  clearTimeout(countTimer);
  countTimer = setTimeout(async function () {
    const r = await post("/api/messages/count", { text: document.getElementById("send-text").value });
    document.getElementById("send-count").textContent = r.ok ? r.body.words : r.body.error;
  }, 150);
}

// The three boxes of each memory, each with its count; a click shows that box in the handset table.
// A count the agent cannot give now (a task holds the tables: 409) stays as last read; the
// task's end reads them all again.
async function refreshBoxes(family) {
  const current = turn("boxes");
  const boxes = document.getElementById("boxes");
  const shown = [];
  family.memories.filter(function (m) { return m !== "all"; }).forEach(function (mem) {
    family.boxes.forEach(function (box) { shown.push({ mem: mem, box: box }); });
  });
  const answers = await Promise.all(shown.map(function (s) {
    return api("/api/messages?" + new URLSearchParams({ side: "handset", mem: s.mem, box: s.box, limit: 1 }).toString());
  }));
  if (!current()) return;
  const buttons = shown.map(function (s, i) {
    const key = s.mem + " " + s.box;
    if (answers[i].ok) state.boxCounts[key] = answers[i].body.total;
    const count = state.boxCounts[key];
    const b = el("button", key + (count === undefined ? "" : ": " + count));
    b.type = "button";
    b.className = "box-button";
    b.dataset.mem = s.mem;
    b.dataset.box = s.box;
    b.addEventListener("click", function () {
      const panel = state.panels[0];
      panel.node.querySelector(".group").value = s.mem;
      panel.node.querySelector(".box").value = s.box;
      panel.offset = 0;
      boxes.querySelectorAll("button").forEach(function (x) { x.setAttribute("aria-pressed", x === b ? "true" : "false"); });
      refresh(panel);
    });
    return b;
  });
  boxes.replaceChildren.apply(boxes, buttons);
}

async function refreshThreads() {
  const side = document.getElementById("thread-side").value;
  const select = document.getElementById("thread-number"), note = document.getElementById("thread-note");
  const current = turn("threads");
  const r = await api("/api/messages/threads?" + new URLSearchParams({ side: side }).toString());
  if (!current()) return;
  if (!r.ok) { note.textContent = r.body.error; return; }
  const chosen = select.value;
  select.replaceChildren();
  option(select, "", "a number\u2026");
  r.body.threads.forEach(function (t) { option(select, t.number, t.number + " (" + t.count + ")"); });
  if (chosen) select.value = chosen;
  showThread();
}

async function showThread() {
  const number = document.getElementById("thread-number").value;
  const table = document.getElementById("thread-table"), note = document.getElementById("thread-note");
  const body = table.querySelector("tbody"), head = table.querySelector("thead tr");
  const current = turn("thread");
  if (!number) { body.replaceChildren(); head.replaceChildren(); note.textContent = ""; return; }
  const q = new URLSearchParams({ side: document.getElementById("thread-side").value, number: number });
  const r = await api("/api/messages/thread?" + q.toString());
  if (!current()) return;
  if (!r.ok) { note.textContent = r.body.error; return; }
  head.replaceChildren.apply(head, r.body.headings.map(function (h) { return el("th", h); }));
  const rows = document.createDocumentFragment();
  r.body.rows.forEach(function (cells) {
    const tr = el("tr");
    cells.forEach(function (c) { tr.appendChild(el("td", c)); });
    rows.appendChild(tr);
  });
  body.replaceChildren(rows);
  note.textContent = r.body.rows.length + " message" + (r.body.rows.length === 1 ? "" : "s");
}

function showActions(family) {
  const messages = family.boxes.length > 0;
  document.getElementById("send-panel").hidden = !messages;
  document.getElementById("boxes").hidden = !messages;
  document.getElementById("threads").hidden = !messages;
  if (messages) {
    refreshBoxes(family);
    refreshThreads();
  }
}

// After a task: the backups it may have made, the boxes and threads it may have changed.
function refreshActions() {
  refreshBackups();
  if (state.family && state.family.boxes.length) showActions(state.family);
}

function wireActions() {
  document.getElementById("backup").addEventListener("click", function () {
    startTask("/api/backup", {}, "backing up the handset");
  });
  document.getElementById("restore").addEventListener("click", function () {
    const name = document.getElementById("backup-list").value;
    if (name) startTask("/api/restore", { name: name }, "restoring " + name);
  });
  document.getElementById("send-text").addEventListener("input", countText);
  document.getElementById("send-panel").addEventListener("submit", function (e) {
    e.preventDefault();
    document.getElementById("send-state").textContent = "";
    startTask("/api/send", {
      to: destinations(), text: document.getElementById("send-text").value, mem: document.getElementById("send-mem").value
    }, "sending the message");
  });
  document.getElementById("thread-side").addEventListener("change", refreshThreads);
  document.getElementById("thread-number").addEventListener("change", showThread);
  countText();
}
