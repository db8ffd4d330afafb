// The agent's page in a real, headless browser, as a person uses it: against the emulator's
// sample handset, with a contact named in markup and enough contacts for a second page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { agentRun, launchBrowser, serve } from "./harness.mjs";

const MARKUP = "<img src=x onerror=alert(1)>";
const PAGE_ROWS = 50;
const EXTRA = 60;  // contacts beyond the sample's, so that the handset's table has two pages
const shots = process.env.ZDZ_SHOT_DIR;

function sampleWithMore(handset) {
  const me = handset.phonebook.me;
  me.slots = 100;
  const like = me.contacts[0];
  const contact = (location, name, number) => Object.assign(structuredClone(like), {
    location, index: location, name, email1: "", email2: "", note: "",
    numbers: like.numbers.map((n, i) => ({ number: i === 0 ? number : "", type: n.type })),
  });
  me.contacts.push(contact(10, MARKUP, "0301111"));
  for (let k = 1; k <= EXTRA; ++k) me.contacts.push(contact(20 + k, "Page " + String(k).padStart(2, "0"), "0302" + k));
}

let site, browser, context, page;
const dialogs = [];

before(async () => {
  site = await serve({
    edit: sampleWithMore,
    // Each reply a little late, so that a LOAD's progress is seen on its way.
    emulatorArgs: ["--delay", "6"],
    tables: (s) => {
      agentRun(s, ["--port", s.tty, "phonebook", "load", "--mem", "all"]);
      // The same name from a file, in the PC table.
      agentRun(s, ["phonebook", "import", "-"], JSON.stringify({ m_strName: MARKUP, m_strNumber1: "0301111", m_strEmail1: "x@example.org" }) + "\n");
    },
  });
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(10000);
  page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss().catch(() => {}); });
  await page.goto(site.address);
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
});

function panel(side) {
  return page.locator("#tables .panel").nth(side === "handset" ? 0 : 1);
}

async function namesShown(side) {
  return panel(side).locator("tbody tr td:nth-child(" + (await nameColumn(side) + 1) + ")").allTextContents();
}

async function nameColumn(side) {
  const headings = await panel(side).locator("thead th").allTextContents();
  const i = headings.findIndex((h) => /^name/i.test(h));
  assert.ok(i >= 0, "no name column among " + headings.join(", "));
  return i;
}

async function countText(side) {
  return panel(side).locator(".count").textContent();
}

const TOTAL = 2 + 2 + 1 + EXTRA;  // the sample's, the markup's, the extra ones

// The handset's table as first shown: no filter, the first page.
async function unfiltered() {
  await panel("handset").locator(".filter").fill("");
  await panel("handset").locator(".count").filter({ hasText: `1\u2013${PAGE_ROWS} of ${TOTAL}` }).waitFor();
}

async function shoot(name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true });
}

describe("the page", () => {
  test("opens on the token's address, keeps the token out of the address bar, and shows the handset", async () => {
    assert.equal(new URL(page.url()).search, "", "the token stays in the address: " + page.url());
    await page.locator("#handset").filter({ hasText: "TX-100" }).waitFor();
    assert.match(await page.locator("#handset").textContent(), /serial 350000000000001/);
    const tabs = await page.locator("#tabs button").allTextContents();
    assert.deepEqual(tabs, ["phonebook", "messages", "organiser"]);
  });

  test("shows the sample contacts of both memories", async () => {
    await panel("handset").locator(".count").filter({ hasText: "of" }).waitFor();
    const names = await namesShown("handset");
    for (const name of ["Zoë Adler", "Jürgen Brandt"]) assert.ok(names.includes(name), name + " not among " + names.join(", "));
    await panel("handset").locator(".group").selectOption("sm");
    await panel("handset").locator("tbody tr").first().waitFor();
    await page.waitForFunction(() => !document.querySelector("#tables .panel tbody").textContent.includes("Zoë"));
    assert.deepEqual((await namesShown("handset")).sort(), ["Ana", "Søren D."]);
    await panel("handset").locator(".group").selectOption("");
    await panel("handset").locator("tbody").filter({ hasText: "Zoë Adler" }).waitFor();
  });

  test("shows a name in markup as its characters, and runs none of it", async () => {
    for (const side of ["handset", "pc"]) {
      await panel(side).locator(".filter").fill("onerror");
      await panel(side).locator(".count").filter({ hasText: "1\u20131 of 1" }).waitFor();
      assert.deepEqual(await namesShown(side), [MARKUP], side);
      const cell = panel(side).locator("tbody td", { hasText: MARKUP });
      assert.equal(await cell.evaluate((td) => td.childElementCount), 0, side + ": the name became elements");
    }
    assert.equal(await page.locator("img").count(), 0, "an img element was made from a name");
    assert.deepEqual(dialogs, [], "a dialog opened");
    for (const side of ["handset", "pc"]) await panel(side).locator(".filter").fill("");
  });

  // Each step types on from the last one, as a person's filter does.
  test("filters as one types", async () => {
    const steps = [
      { text: "p", has: ["Zoë Adler", "Page 01"], hasNot: ["Ana"] },  // any cell, any case: an address too
      { text: "pa", has: ["Page 01", "Page 50"], hasNot: ["Zoë Adler"] },
      { text: "page 0", total: 9, hasNot: ["Page 10"] },
      { text: "page 05", total: 1, has: ["Page 05"] },
      { text: "page 05x", total: 0 },
    ];
    const filter = panel("handset").locator(".filter");
    await unfiltered();
    for (const step of steps) {
      await filter.pressSequentially(step.text.slice((await filter.inputValue()).length));
      // Shown when every row has the text in a cell, as the page's last answer has it.
      await page.waitForFunction(({ text, total }) => {
        const p = document.querySelector("#tables .panel");
        const rows = [...p.querySelectorAll("tbody tr")];
        const count = p.querySelector(".count").textContent;
        if (total === 0) return rows.length === 0 && count === "no rows";
        return rows.length > 0 && rows.every((r) => r.textContent.toLowerCase().includes(text)) &&
          (total === null || count.endsWith(" of " + total));
      }, { text: step.text, total: step.total ?? null });
      const names = await namesShown("handset");
      for (const n of step.has ?? []) assert.ok(names.includes(n), `'${step.text}': ${n} not among ${names.join(", ")}`);
      for (const n of step.hasNot ?? []) assert.ok(!names.includes(n), `'${step.text}': ${n} shown`);
    }
  });

  test("sorts by a column, either way, across every page", async () => {
    await unfiltered();
    const heading = panel("handset").locator("thead th").nth(await nameColumn("handset"));
    const collator = (a, b) => a.toLowerCase() < b.toLowerCase() ? -1 : a.toLowerCase() > b.toLowerCase() ? 1 : 0;
    for (const order of ["ascending", "descending"]) {
      await heading.click();
      await panel("handset").locator(`thead th[aria-sort="${order}"]`).waitFor();
      const names = await namesShown("handset");
      const sorted = [...names].sort(collator);
      if (order === "descending") sorted.reverse();
      assert.deepEqual(names, sorted, order);
      // The first row is the first of the whole table, not of the page that was shown.
      assert.equal(names[0], order === "ascending" ? MARKUP : "Zoë Adler");
    }
  });

  test("pages through more rows than one page holds, never all at once", async () => {
    const total = TOTAL;
    await unfiltered();
    assert.equal(await panel("handset").locator("tbody tr").count(), PAGE_ROWS);
    assert.ok(await panel("handset").locator(".prev").isDisabled());
    const first = await namesShown("handset");
    await panel("handset").locator(".next").click();
    await panel("handset").locator(".count").filter({ hasText: `${PAGE_ROWS + 1}\u2013${total} of ${total}` }).waitFor();
    assert.ok(await panel("handset").locator(".next").isDisabled());
    const second = await namesShown("handset");
    assert.equal(second.length, total - PAGE_ROWS);
    assert.deepEqual(first.filter((n) => second.includes(n)), [], "a row on both pages");
    await panel("handset").locator(".prev").click();
    await panel("handset").locator(".count").filter({ hasText: `1\u2013${PAGE_ROWS} of` }).waitFor();
    assert.deepEqual(await namesShown("handset"), first);
  });

  test("runs a LOAD and follows its progress to its end", async () => {
    // Every value the bar takes, as it changes.
    await page.evaluate(() => {
      const bar = document.getElementById("bar");
      window.barSeen = [];
      new MutationObserver(() => window.barSeen.push([bar.value, bar.max])).observe(bar, { attributes: true });
    });
    await page.locator("#load-mem").selectOption("all");
    await page.locator("#load").click();
    await page.locator("#status").filter({ hasText: /^done$/ }).waitFor({ timeout: 30000 });
    const seen = await page.evaluate(() => window.barSeen);
    const [value, max] = await page.evaluate(() => [document.getElementById("bar").value, document.getElementById("bar").max]);
    assert.ok(max > 1 && value === max, `the bar ended at ${value} of ${max}`);
    assert.ok(seen.some(([v, m]) => v > 0 && v < m), "the bar went from nothing to its end in one step: " + JSON.stringify(seen));
    assert.ok(!(await page.locator("#load").isDisabled()), "LOAD stays disabled after the task");
    const result = await page.locator("#result").textContent();
    assert.match(result, /exit status 0$/);
    assert.doesNotMatch(result, /zeduduza-agent:/);
    await panel("handset").locator(".count").filter({ hasText: ` of ${TOTAL}` }).waitFor();
    await shoot("phonebook");
  });

  test("a LOAD goes on when its page closes, and a page opened again follows it to its end", async () => {
    const other = await context.newPage();
    await other.goto(site.origin + "/");
    // The page knows its tab before LOAD means a family; the task runs while LOAD waits (a line
    // of the task may already stand in the status in place of the page's own words).
    await other.locator('#tabs button[aria-selected="true"]').waitFor();
    await other.locator("#load").click();
    await other.waitForFunction(() => document.getElementById("load").disabled);
    await other.close();
    // Every text the status takes on the page opened again: a line of the task follows at once.
    await page.addInitScript(() => {
      window.statusSeen = [];
      document.addEventListener("DOMContentLoaded", () => {
        const status = document.getElementById("status");
        new MutationObserver(() => window.statusSeen.push([status.textContent, document.getElementById("load").disabled]))
          .observe(status, { childList: true, characterData: true, subtree: true });
      });
    });
    await page.reload();
    await page.locator("#status").filter({ hasText: /^done$/ }).waitFor({ timeout: 30000 });
    assert.match(await page.locator("#result").textContent(), /loaded \d+ contacts from the handset memory[^]*exit status 0$/);
    const seen = await page.evaluate(() => window.statusSeen);
    const running = seen.find(([text]) => /^the load started at \d\d:\d\d(:\d\d)? is running$/.test(text));
    assert.ok(running, "the page opened again did not say the load runs: " + JSON.stringify(seen));
    assert.ok(running[1], "a second LOAD was offered while one ran");
  });

  test("shows each tab's tables", async () => {
    for (const tab of ["messages", "organiser"]) {
      await page.locator("#tabs button", { hasText: tab }).click();
      await page.locator(`#tabs button[aria-selected="true"]`, { hasText: tab }).waitFor();
      await panel("handset").locator(".count").filter({ hasText: /of|no rows/ }).waitFor();
      assert.equal(await panel("handset").locator(".note").textContent(), "", tab + " said something on reading");
      await shoot(tab);
    }
    await page.locator("#tabs button", { hasText: "phonebook" }).click();
  });

  test("the agent ends on a stop with its own words and nothing lost", async () => {
    const end = await site.agent.stop();
    assert.deepEqual(end, { code: 0, signal: null }, site.agent.errors());
    assert.match(site.agent.errors(), /stopped serving\n$/);
    assert.doesNotMatch(site.agent.errors(), /zeduduza-agent:/);
  });
});
