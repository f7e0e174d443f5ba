// Prints the rows of tap-frames.js; host/bench/desktop_bench.py prints the same lines for the
// desktop window.
const ms = (value) => `${value.toFixed(1)}`.padStart(6);

export function printTapFrames(title, rows) {
  console.log(
    `tap -> first / second frame, ${title} (goal: second frame median <= 33 ms, p95 <= 50 ms)`,
  );
  for (const { kind, count, first, second } of rows) {
    const label = kind === 'baseline' ? 'no tap (baseline)' : `${kind} taps`;
    console.log(
      `  ${label.padEnd(24)} first ${ms(first.median)} ms median, p95 ${ms(first.p95)}` +
        ` | second ${ms(second.median)} ms median, p95 ${ms(second.p95)}   (${count})`,
    );
  }
}
