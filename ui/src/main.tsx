// The product's entry: the shared style sheets and the start of the interface. The start-time
// work of reminders, sync and the sign-in return joins in `shell/start.tsx`, as `startHooks`.
import '@engine/palette.css';
import './styles';
import { start } from './shell/start';

performance.mark('vorenta:script-start');

start(document.getElementById('root')!);
