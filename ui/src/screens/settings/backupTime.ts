// When a backup was taken, as the list shows it: day.month.year and the local time.
const pad2 = (n: number): string => String(n).padStart(2, '0');

export function backupTime(ms: number): string {
  const date = new Date(ms);
  return (
    `${pad2(date.getDate())}.${pad2(date.getMonth() + 1)}.${date.getFullYear()} ` +
    `${pad2(date.getHours())}:${pad2(date.getMinutes())}`
  );
}
