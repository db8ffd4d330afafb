// The page with 10,000 contacts in the PC table, in headless chromium against the agent's
// serve task; each figure beside its goal, "met" or "NOT MET"; the exit status is 0 either way
// (but for a run that cannot be made).
//  - from the page's request to its table filled, then filtered by a typed text: the median
//    of several runs, goal <= 1 s; and the rows the page holds at once (never all of them);
//  - the API's JSON for the 10,000 rows (its pages, each as large as it gives) against
//    `phonebook list --table pc --json` of the same table: size, goal <= 1.5 times; and the
//    time of one page's answer (each reads the whole table, as list does), goal <= 1.5 times
//    list's, beside the time of the walk through every page (no goal: the page never walks).
//   node bench/page.mjs     (scripts/bench runs it, with the programs' paths in its environment)
import { performance } from "node:perf_hooks";
import fs from "node:fs";
import path from "node:path";
import { agentRun, launchBrowser, serve } from "../tests/browser/harness.mjs";

const ROWS = 10000, RUNS = Number(process.env.ZDZ_BENCH_RUNS || 7);
const FILTER = "row 12", FILTERED = 1 + 10 + 100;  // Row 12, Row 120-129, Row 1200-1299
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const verdict = (ok) => (ok ? "met" : "NOT MET");

const site = await serve({
  tables: (s) => {
    const lines = [];
    for (let k = 1; k <= ROWS; ++k)
      lines.push(JSON.stringify({ m_strName: `Row ${k}`, m_strNumber1: "0401" + String(k).padStart(6, "0"), m_strEmail1: `r${k}@example.org` }));
    const file = path.join(s.dir, "pc.jsonl");
    fs.writeFileSync(file, lines.join("\n") + "\n");
    agentRun(s, ["phonebook", "import", file]);
  },
});
const browser = await launchBrowser();
try {
  // The API beside the command line, on the same table.
  const listTimes = [], apiTimes = [], pageTimes = [];
  let listBytes = 0, apiBytes = 0;
  for (let run = 0; run < RUNS; ++run) {
    let t0 = performance.now();
    listBytes = Buffer.byteLength(agentRun(site, ["phonebook", "list", "--table", "pc", "--json"]));
    listTimes.push(performance.now() - t0);
    t0 = performance.now();
    apiBytes = 0;
    let offset = 0, total = Infinity;
    while (offset < total) {
      const t1 = performance.now();
      const res = await fetch(`${site.origin}/api/phonebook?side=pc&limit=${ROWS}&offset=${offset}`, { headers: { "X-Token": site.token } });
      const text = await res.text();
      pageTimes.push(performance.now() - t1);
      if (!res.ok) throw new Error(`the API answered ${res.status}: ${text}`);
      const page = JSON.parse(text);
      apiBytes += Buffer.byteLength(text);
      total = page.total;
      if (!page.rows.length) throw new Error("the API gave an empty page at offset " + offset);
      offset += page.rows.length;
    }
    apiTimes.push(performance.now() - t0);
    if (total !== ROWS) throw new Error(`the API counts ${total} rows, not ${ROWS}`);
  }

  // The page: opened once with the token's address (the cookie), then timed afresh each run.
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(site.address);
  const pc = page.locator("#tables .panel").nth(1);
  const times = [];
  let held = 0;
  for (let run = 0; run < RUNS + 1; ++run) {
    const t0 = performance.now();
    await page.goto(site.origin + "/");
    await pc.locator(".count").filter({ hasText: ` of ${ROWS}` }).waitFor();
    held = Math.max(held, await page.locator("tbody tr").count());
    await pc.locator(".filter").fill(FILTER);
    await pc.locator(".count").filter({ hasText: ` of ${FILTERED}` }).waitFor();
    if (run > 0) times.push(performance.now() - t0);  // the first warms the browser up
  }
  const t = median(times);
  console.log(`page with ${ROWS} PC contacts, request to the table filled and filtered ('${FILTER}', ${FILTERED} rows): ` +
              `median ${t.toFixed(0)} ms of ${times.length} runs, goal <= 1000 ms: ${verdict(t <= 1000)}; ` +
              `rows in the page at most ${held}, goal < ${ROWS}: ${verdict(held < ROWS)}`);
  const ratio = apiBytes / listBytes;
  console.log(`API JSON of ${ROWS} rows: ${apiBytes} bytes; phonebook list --json: ${listBytes} bytes; ` +
              `ratio ${ratio.toFixed(2)}, goal <= 1.5: ${verdict(ratio <= 1.5)}`);
  const [tp, tl, ta] = [median(pageTimes), median(listTimes), median(apiTimes)];
  console.log(`API's answer of one page over ${ROWS} rows: ${tp.toFixed(1)} ms; phonebook list --json (start-up included): ` +
              `${tl.toFixed(1)} ms; ratio ${(tp / tl).toFixed(2)}, goal <= 1.5: ${verdict(tp / tl <= 1.5)}; ` +
              `every page in turn: ${ta.toFixed(0)} ms`);
} finally {
  await browser.close();
  await site.close();
}
