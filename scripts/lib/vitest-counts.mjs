// Reads a Vitest JSON report and prints "PASSED FAILED" for run-tests; names the failed tests
// (file and title) in the file named by $SUITE_FAILURES when that is set.
import { readFileSync, writeFileSync } from 'node:fs';
import { relative } from 'node:path';

try {
  const report = JSON.parse(readFileSync(process.argv[2], 'utf8'));
  const files = report.testResults ?? [];
  // A file that failed before running any test (an import error, a failing hook).
  const brokenFiles = files.filter(
    (file) => file.status === 'failed' && (file.assertionResults ?? []).length === 0,
  );
  const names = files.flatMap((file) =>
    (file.assertionResults ?? [])
      .filter((test) => test.status === 'failed')
      .map((test) => `${relative(process.cwd(), file.name)} › ${test.fullName}`),
  );
  names.push(...brokenFiles.map((file) => `${relative(process.cwd(), file.name)} (did not run)`));
  if (process.env.SUITE_FAILURES && names.length > 0) {
    writeFileSync(process.env.SUITE_FAILURES, names.join('\n') + '\n');
  }
  console.log(`${report.numPassedTests ?? 0} ${(report.numFailedTests ?? 0) + brokenFiles.length}`);
} catch {
  console.log('0 1');
}
