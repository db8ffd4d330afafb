// What the browser test and the page benchmark share: the emulator on a copy of a fixture,
// the agent serving the page against it, and a headless browser to open it with.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const CHROMIUM = process.env.ZDZ_CHROMIUM || "/usr/bin/chromium";
const SETUP = "scripts/setup test";

// The programs the build made, named by the caller's environment (CTest sets them).
export function programs() {
  const agent = process.env.ZDZ_AGENT_BIN, emulator = process.env.ZDZ_EMULATOR_BIN;
  const fixture = process.env.ZDZ_SAMPLE_FIXTURE;
  for (const [name, value] of Object.entries({ ZDZ_AGENT_BIN: agent, ZDZ_EMULATOR_BIN: emulator, ZDZ_SAMPLE_FIXTURE: fixture }))
    if (!value || !fs.existsSync(value)) throw new Error(`${name} names no file ('${value ?? ""}'): run this through ctest or scripts/bench`);
  return { agent, emulator, fixture };
}

// The browser's driver, or an error that says which command installs what is missing.
export async function launchBrowser() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`no browser at ${CHROMIUM}: run ${SETUP} (as root) to install chromium`);
  let driver;
  try {
    driver = await import("playwright-core");
  } catch (e) {
    throw new Error(`the browser driver is not installed in tests/browser/node_modules: run ${SETUP} (${e.message})`);
  }
  // The browser's own sandbox needs user namespaces that root is not given in a container.
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  return driver.chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

function waitFor(check, what, ms = 20000) {
  return (async () => {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      const value = check();
      if (value) return value;
      await sleep(20);
    }
    throw new Error(`timed out waiting for ${what}`);
  })();
}

function readOr(file) {
  try { return fs.readFileSync(file, "utf8"); } catch { return ""; }
}

// A child that is ended (and waited for) when the site closes; its output goes to files.
class Child {
  constructor(file, args, env, dir, name) {
    this.out = path.join(dir, name + ".out");
    this.err = path.join(dir, name + ".err");
    this.name = name;
    this.exited = null;
    this.proc = spawn(file, args, {
      env: Object.assign({}, process.env, env),
      stdio: ["ignore", fs.openSync(this.out, "w"), fs.openSync(this.err, "w")],
    });
    this.done = new Promise((resolve) => this.proc.on("exit", (code, signal) => { this.exited = { code, signal }; resolve(this.exited); }));
  }
  output() { return readOr(this.out); }
  errors() { return readOr(this.err); }
  async stop() {
    if (this.exited) return this.exited;
    this.proc.kill("SIGTERM");
    const timer = setTimeout(() => this.proc.kill("SIGKILL"), 10000);
    const end = await this.done;
    clearTimeout(timer);
    return end;
  }
}

// An emulator of the site on handsetFile, its link named after it; ended when the site closes
// (or by its stop, which an emulator given --save answers by writing its handset back).
export async function startEmulator(site, handsetFile, name, args = []) {
  const tty = path.join(site.dir, name + ".tty");
  const emu = new Child(site.emulatorBin, ["--fixture", handsetFile, "--link", tty, ...args], {}, site.dir, name);
  site.children.push(emu);
  await waitFor(() => fs.existsSync(tty) || emu.exited, "the emulator's link");
  if (emu.exited) throw new Error("the emulator ended: " + emu.errors());
  emu.tty = tty;
  return emu;
}

// The emulator on a copy of the fixture (changed by edit, if given) and the agent's page
// against it, in a folder of their own. prepare (site, handsetFile), if given, runs first and
// may change the handset's file and the data directory before the emulator starts.
export async function serve({ edit, prepare, tables, emulatorArgs = [] } = {}) {
  const { agent, emulator, fixture } = programs();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zdz-page-"));
  const handset = JSON.parse(fs.readFileSync(fixture, "utf8"));
  if (edit) edit(handset);
  const handsetFile = path.join(dir, "handset.json");
  fs.writeFileSync(handsetFile, JSON.stringify(handset, null, 1));
  const tty = path.join(dir, "tty");
  const env = { ZEDUDUZA_DATA: path.join(dir, "data") };
  const site = { dir, tty, env, agentBin: agent, emulatorBin: emulator, children: [] };
  site.close = async () => {
    for (const c of site.children.reverse()) await c.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    if (prepare) await prepare(site, handsetFile);
    const emu = new Child(emulator, ["--fixture", handsetFile, "--link", tty, ...emulatorArgs], {}, dir, "emulator");
    site.children.push(emu);
    await waitFor(() => fs.existsSync(tty) || emu.exited, "the emulator's link");
    if (emu.exited) throw new Error("the emulator ended: " + emu.errors());
    if (tables) tables(site);
    const served = new Child(agent, ["--port", tty, "serve", "--listen", "127.0.0.1:0"], env, dir, "agent");
    site.children.push(served);
    const m = await waitFor(() => served.exited || /^(http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)\n/.exec(served.output()),
                            "the address the agent prints");
    if (served.exited) throw new Error("the agent ended: " + served.errors());
    site.origin = m[1];
    site.address = m[0].trim();
    site.token = m[2];
    site.agent = served;
    return site;
  } catch (e) {
    await site.close();
    throw e;
  }
}

// Runs the agent once in the site's folder, as a person types it; its output, or an error
// with what it said.
export function agentRun(site, args, input) {
  const r = spawnSync(site.agentBin, args, { env: Object.assign({}, process.env, site.env), input, encoding: "utf8", maxBuffer: 1 << 28 });
  if (r.status !== 0) throw new Error(`zeduduza-agent ${args.join(" ")} exited ${r.status}: ${r.stderr}`);
  return r.stdout;
}
