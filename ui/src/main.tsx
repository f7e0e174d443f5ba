// The product's entry: the style sheet and the start of the interface. The start-time work of
// reminders, sync and the sign-in return joins in `shell/start.tsx`, as `startHooks`.
import './styles.css';
import { start } from './shell/start';

performance.mark('vorenta:script-start');

start(document.getElementById('root')!);
