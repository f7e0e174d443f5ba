// Reads a Vitest JSON report and prints "PASSED FAILED" for run-tests.
import { readFileSync } from 'node:fs';

try {
  const report = JSON.parse(readFileSync(process.argv[2], 'utf8'));
  const failedSuites = (report.testResults ?? []).filter(
    (file) => file.status === 'failed' && (file.assertionResults ?? []).length === 0,
  ).length;
  console.log(`${report.numPassedTests ?? 0} ${(report.numFailedTests ?? 0) + failedSuites}`);
} catch {
  console.log('0 1');
}
