// The test runner's report, one line a test and each failure's error in full, readable in
// the test command's log.
export default async function* report(events) {
  for await (const { type, data } of events) {
    const indent = "  ".repeat(data?.nesting ?? 0);
    if (type === "test:pass") yield `${indent}ok   ${data.name} (${Math.round(data.details.duration_ms)} ms)\n`;
    if (type === "test:fail") {
      const error = data.details.error;
      yield `${indent}FAIL ${data.name}\n${error?.cause?.stack ?? error?.stack ?? error}\n`;
    }
    if (type === "test:diagnostic") yield `${indent}${data.message}\n`;
  }
}
