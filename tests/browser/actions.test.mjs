// The page's actions in a real, headless browser, as a person takes them: a conflict settled
// entry by entry, a PC contact edited in the form and synced, a message sent. Each result is
// checked on both sides through the agent's own API, not through what the page says of it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { agentRun, launchBrowser, serve, startEmulator } from "./harness.mjs";

const shots = process.env.ZDZ_SHOT_DIR;
const HANDSET_MAIL = "handy@example.org", PC_MAIL = "pc@example.org";
// Both changed on both sides since the first sync: one settled each way.
const CONFLICTS = [
  { name: "Zoë Adler", take: "pc", mail: PC_MAIL },
  { name: "Jürgen Brandt", take: "handset", mail: HANDSET_MAIL },
];

// The first sync against the sample as it was, then the same two addresses changed on each side.
async function bothSidesChanged(site, handsetFile) {
  const first = await startEmulator(site, handsetFile, "first", ["--save"]);
  agentRun(site, ["--port", first.tty, "phonebook", "sync", "--mem", "me"]);
  await first.stop();
  const handset = JSON.parse(fs.readFileSync(handsetFile, "utf8"));
  for (const c of handset.phonebook.me.contacts)
    if (CONFLICTS.some((x) => x.name === c.name)) c.email1 = HANDSET_MAIL;
  fs.writeFileSync(handsetFile, JSON.stringify(handset, null, 1));
  for (const line of agentRun(site, ["phonebook", "list", "--table", "pc"]).trim().split("\n")) {
    const row = JSON.parse(line);
    if (!CONFLICTS.some((x) => x.name === row.m_strName)) continue;
    agentRun(site, ["phonebook", "delete", "--mem", "pc", "--index", String(row.m_nIndex)]);
    agentRun(site, ["phonebook", "import", "-"], JSON.stringify(Object.assign(row, { m_strEmail1: PC_MAIL })) + "\n");
  }
}

let site, browser, page;
let formEdit = null;  // the PC entry before and after the form's edit

before(async () => {
  site = await serve({ prepare: bothSidesChanged });
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(15000);
  // Each task's end, counted as its result is shown (each task hides it as it starts).
  await page.addInitScript(() => {
    window.tasksEnded = 0;
    document.addEventListener("DOMContentLoaded", () => {
      const result = document.getElementById("result");
      new MutationObserver(() => { if (!result.hidden) window.tasksEnded += 1; }).observe(result, { attributes: true, attributeFilter: ["hidden"] });
    });
  });
  await page.goto(site.address);
  await page.locator("#handset").filter({ hasText: "TX-100" }).waitFor();
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
});

async function shoot(name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true });
}

// The rows of one side of a family as the API gives them, each by its headings.
async function rowsOf(family, side, params = {}) {
  return page.evaluate(async ({ family, side, params }) => {
    const state = await (await fetch("/api/state")).json();
    const headings = state.families.find((f) => f.name === family).headings;
    const q = new URLSearchParams(Object.assign({ side, limit: 500 }, params));
    const r = await fetch("/api/" + family + "?" + q.toString());
    const body = await r.json();
    if (!r.ok) throw new Error(body.error);
    return body.rows.map((cells) => Object.fromEntries(headings.map((h, i) => [h.toLowerCase(), cells[i]])));
  }, { family, side, params });
}

async function contact(side, name) {
  const found = (await rowsOf("phonebook", side)).filter((r) => r.name === name);
  assert.equal(found.length, 1, `${side}: ${found.length} contacts named ${name}`);
  return found[0];
}

// Clicks what starts a task, and waits for that task to end; what it printed.
async function runTask(button) {
  const before = await page.evaluate(() => window.tasksEnded);
  await page.locator(button).click();
  await page.waitForFunction((n) => window.tasksEnded > n, before, { timeout: 30000 });
  return page.locator("#result").textContent();
}

async function tab(name) {
  await page.locator("#tabs button", { hasText: name }).click();
  await page.locator(`#tabs button[aria-selected="true"]`, { hasText: name }).waitFor();
}

// A fresh LOAD of every memory, so that the handset's table is what the handset holds now.
async function loadHandset() {
  await page.locator("#load-mem").selectOption("all");
  assert.match(await runTask("#load"), /exit status 0$/);
}

// A plan of the phonebook's sync of me, shown.
async function plan() {
  await page.locator("#sync-mem").selectOption("me");
  await runTask("#sync-plan");
  await page.locator("#sync-plan-view").waitFor({ state: "visible" });
}

describe("the page's actions", () => {
  test("shows each conflict of the plan field by field, and settles each entry as picked", async () => {
    await tab("phonebook");
    await plan();
    for (const { name } of CONFLICTS) {
      const box = page.locator(`#sync-conflicts .conflict[data-entry="${name}"]`);
      assert.match(await box.locator("legend").textContent(), new RegExp("^" + name + " \\("));
      const fields = await box.locator("tr").evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
      assert.deepEqual(fields[0], ["field", "handset", "PC"], name);
      assert.deepEqual(fields.slice(1).map((f) => f.slice(1)), [[HANDSET_MAIL, PC_MAIL]], name);
    }
    // The plan changed nothing on either side.
    for (const { name } of CONFLICTS) {
      assert.equal((await contact("pc", name))["e-mail"], PC_MAIL, name);
      assert.notEqual((await contact("handset", name))["e-mail"], PC_MAIL, name);
    }
    await shoot("sync-conflicts");

    for (const { name, take } of CONFLICTS)
      await page.locator(`#sync-conflicts .conflict[data-entry="${name}"] input.take-${take}`).check();
    const said = await runTask("#sync-carry");
    assert.match(said, /exit status 0$/);
    assert.doesNotMatch(said, /zeduduza-agent:/);
    await loadHandset();
    for (const { name, mail } of CONFLICTS)
      for (const side of ["handset", "pc"]) assert.equal((await contact(side, name))["e-mail"], mail, `${side}: ${name}`);
    // Nothing is left to settle.
    await plan();
    assert.equal(await page.locator("#sync-conflicts .conflict").count(), 0, await page.locator("#sync-plan-view").textContent());
  });

  test("edits a PC contact in the form, and a sync takes the edit to the handset", async () => {
    await tab("phonebook");
    const before = await contact("pc", "Zoë Adler");
    const mail = "zoe.edited@example.org";
    // The entry's fields as the PC table holds them, read as the command line reads them.
    const pcRow = () => agentRun(site, ["phonebook", "list", "--table", "pc"]).trim().split("\n").map((l) => JSON.parse(l))
      .find((r) => r.m_strName === "Zoë Adler");
    const row = pcRow();
    assert.ok(row, "no Zoë Adler in the PC table");
    // Every field the form has, as the entry holds it, but the address.
    for (const input of await page.locator("#pc-edit-fields input").all()) {
      const field = await input.getAttribute("name");
      if (field === "uid") continue;
      await input.fill(field === "m_strEmail1" ? mail : String(row[field] ?? ""));
    }
    await page.locator("#pc-edit-index").fill(String(row.m_nIndex));
    await page.locator("#pc-edit-save").click();
    await page.locator("#pc-edit-said").filter({ hasText: /./ }).waitFor();
    assert.notEqual(await page.locator("#pc-edit-said").getAttribute("class"), "failed", await page.locator("#pc-edit-said").textContent());
    assert.deepEqual(await contact("pc", "Zoë Adler"), Object.assign({}, before, { "e-mail": mail }), "the PC entry after the form");
    formEdit = { before: row, after: pcRow(), mail };
    await shoot("pc-edit");

    await plan();
    assert.match(await page.locator("#sync-changes").textContent(), /Zoë Adler/);
    assert.match(await runTask("#sync-carry"), /exit status 0$/);
    await loadHandset();
    assert.equal((await contact("handset", "Zoë Adler"))["e-mail"], mail);
    assert.equal((await contact("handset", "Jürgen Brandt"))["e-mail"], HANDSET_MAIL, "a contact not edited changed");
  });

  // The form shows no box for some fields (the second e-mail, the speed dial): its edit keeps them.
  test("keeps, in a PC entry edited in the form, what the form shows no field for", () => {
    assert.ok(formEdit, "the form's edit did not run");
    const { m_strEmail1: was, ...rest } = formEdit.before, { m_strEmail1: now, ...restNow } = formEdit.after;
    assert.notEqual(was, now);
    assert.equal(now, formEdit.mail);
    assert.deepEqual(restNow, rest, "the form's edit changed more than the address");
  });

  test("sends a message and follows its state to sent", async () => {
    await tab("messages");
    await page.locator("#send-panel").waitFor({ state: "visible" });
    const text = "Bis morgen am Bahnhof";
    await page.locator("#send-to").fill("0301234");
    await page.locator("#send-text").fill(text);
    await page.locator("#send-count").filter({ hasText: /^21 places, 1 part of 160/ }).waitFor();
    // Every state the page shows, as it changes.
    await page.evaluate(() => {
      const node = document.getElementById("send-state");
      window.sendSeen = [];
      new MutationObserver(() => window.sendSeen.push(node.textContent)).observe(node, { childList: true, characterData: true, subtree: true });
    });
    const said = await runTask("#send");
    assert.match(said, /exit status 0$/);
    await page.locator("#send-state").filter({ hasText: /^sent$/ }).waitFor();
    const seen = (await page.evaluate(() => window.sendSeen)).filter((s) => s);
    assert.equal(seen[seen.length - 1], "sent", JSON.stringify(seen));
    assert.ok(!seen.includes("failed"), JSON.stringify(seen));
    await shoot("message-sent");
  });

  test("shows the organiser's form as its kind has it, and adds a to-do entry through it to the PC table", async () => {
    await tab("organiser");
    const form = await page.evaluate(async () => (await fetch("/api/organiser/form")).json());
    const kindBox = page.locator("#pc-edit-kind");
    await kindBox.locator("option").first().waitFor({ state: "attached" });
    const fieldNames = () => page.locator("#pc-edit-fields label").evaluateAll((ls) => ls.map((l) => l.firstChild.textContent.trim()));
    const choicesOf = (key) => page.locator(`#pc-edit-fields select[name="${key}"] option`).allTextContents();
    // Each kind its own fields, as the agent gives them; a memo its text alone.
    assert.deepEqual(form.kinds.map((k) => k.kind), ["schedule", "countdown", "todo", "memo"]);
    for (const kind of form.kinds) {
      await kindBox.selectOption(kind.kind);
      assert.deepEqual(await fieldNames(), kind.fields.map((f) => f.name).concat(["UID (replaces that entry)"]), kind.kind);
      assert.equal(await page.locator("#pc-edit-kind-limit").textContent(), kind.limit, kind.kind);
      for (const f of kind.fields.filter((f) => f.input === "choice"))
        assert.deepEqual(await choicesOf(f.key), ["\u2014"].concat(f.choices.map((c) => c.words)), `${kind.kind} ${f.name}`);
    }
    await kindBox.selectOption("memo");
    assert.deepEqual(await fieldNames(), ["text", "UID (replaces that entry)"]);
    await kindBox.selectOption("schedule");
    assert.ok((await fieldNames()).includes("alarm time"));
    assert.ok((await choicesOf("m_nAlarm")).includes("5 min before"), "the standard schedule's lead times");

    // A to-do entry: its due date, priority and an alarm of the to-do's own (no lead times).
    await kindBox.selectOption("todo");
    assert.deepEqual(await fieldNames(), ["text", "due", "priority", "alarm", "UID (replaces that entry)"]);
    assert.deepEqual(await choicesOf("m_nAlarm"), ["\u2014", "none", "on", "at alarm time"]);
    assert.match(await page.locator("#pc-edit-kind-limit").textContent(), /^the PC table holds at most \d+ to-do entries$/);
    const text = "Fahrrad \u00f6len";
    await page.locator("#pc-edit-m_strText").fill(text);
    await page.locator("#pc-edit-m_dtEnd").fill("2007-04-01T18:30");
    await page.locator("#pc-edit-m_nTaskParam").fill("1");
    await page.locator("#pc-edit-m_nAlarm").selectOption({ label: "on" });
    await page.locator("#pc-edit-index").fill("");
    await page.locator("#pc-edit-said").evaluate((n) => { n.textContent = ""; });
    await page.locator("#pc-edit-save").click();
    await page.locator("#pc-edit-said").filter({ hasText: /./ }).waitFor();
    assert.notEqual(await page.locator("#pc-edit-said").getAttribute("class"), "failed", await page.locator("#pc-edit-said").textContent());

    // In the PC table, as the page shows it and as the command line lists it.
    const pcPanel = page.locator("#tables .panel").nth(1);
    await pcPanel.locator("tbody td", { hasText: text }).waitFor();
    const added = agentRun(site, ["organiser", "list", "--table", "pc"]).trim().split("\n").map((l) => JSON.parse(l))
      .filter((r) => r.m_strText === text);
    assert.equal(added.length, 1, JSON.stringify(added));
    assert.equal(added[0].m_eClass, 2);
    assert.equal(added[0].m_dtEnd, "2007-04-01T18:30:00");
    assert.equal(added[0].m_nTaskParam, 1);
    assert.equal(added[0].m_nAlarm, 1);
    await shoot("organiser-form");
  });

  // A read of the boxes begun before a send and answered only after the send's end was shown
  // (a slow answer, or one held while the task ran) must not paint its old counts over the new.
  test("shows the boxes' counts as the agent gives them after a send, whatever read answered last", async () => {
    await tab("messages");
    await loadHandset();
    const wanted = () => page.evaluate(async () => {
      const state = await (await fetch("/api/state")).json();
      const family = state.families.find((f) => f.name === "messages");
      const out = [];
      for (const mem of family.memories.filter((m) => m !== "all"))
        for (const box of family.boxes) {
          const r = await fetch("/api/messages?" + new URLSearchParams({ side: "handset", mem, box, limit: 1 }));
          out.push(mem + " " + box + ": " + (await r.json()).total);
        }
      return out;
    });
    const shown = () => page.locator("#boxes button").allTextContents();
    const showsAgents = async () => {
      const want = await wanted();
      await page.waitForFunction((w) => JSON.stringify([...document.querySelectorAll("#boxes button")].map((b) => b.textContent)) === w,
                                 JSON.stringify(want));
      return want;
    };
    const before = await showsAgents();

    // The first read of the SIM's sent box from here on is answered as it was before the send,
    // and only once the page shows the send's end.
    let release, fetched, answered;
    const held = new Promise((r) => { release = r; });
    const heldFetched = new Promise((r) => { fetched = r; });
    const heldAnswered = new Promise((r) => { answered = r; });
    let holding = true, heldRequest = null;
    const simSent = (url) => url.pathname === "/api/messages" && url.searchParams.get("mem") === "sm" && url.searchParams.get("box") === "outbox";
    await page.route(simSent, async (route) => {
      if (!holding) return route.continue();
      holding = false;
      heldRequest = route.request();
      const response = await route.fetch();
      fetched();
      await held;
      await route.fulfill({ response });
      answered();
    });
    await tab("phonebook");
    await tab("messages");
    await heldFetched;

    await page.locator("#send-to").fill("0301234");
    await page.locator("#send-mem").selectOption("sm");
    await page.locator("#send-text").fill("Vom Bahnhof aus");
    assert.match(await runTask("#send"), /exit status 0$/);
    const after = await showsAgents();
    assert.notDeepEqual(after, before, "the send changed no box's count");

    const finished = page.waitForEvent("requestfinished", { predicate: (r) => r === heldRequest });
    release();
    await heldAnswered;
    await finished;
    // What the page does with that answer it does at once: two frames later it has done it.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await shown(), after);
    await page.unroute(simSent);

    // Read again while a task holds the tables (each count answered 409): each keeps the count
    // last read, and none reads as nothing.
    const boxRead = (url) => url.pathname === "/api/messages" && url.searchParams.has("box") && url.searchParams.get("limit") === "1";
    let answeredBusy = 0, allAnswered;
    const allRefused = new Promise((resolve) => { allAnswered = resolve; });
    const counted = (request) => { if (boxRead(new URL(request.url())) && ++answeredBusy === after.length) allAnswered(); };
    await page.route(boxRead, (route) => route.fulfill({
      status: 409, contentType: "application/json", body: JSON.stringify({ error: "busy with the load started at 10:02" }),
    }));
    page.on("requestfinished", counted);
    await tab("phonebook");
    await tab("messages");
    await allRefused;
    page.off("requestfinished", counted);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await shown(), after);
    await page.unroute(boxRead);
  });
});
