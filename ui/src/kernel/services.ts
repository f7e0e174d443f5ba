// What every screen and piece reads beside its props: the store (the only way to change the
// document, and the read-only engine view as `store.queries`), the clock and the navigation.
// The shell provides them once for the whole tree.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { Clock } from './clock';
import type { Navigation } from './navigation';
import type { HabitStore } from './store';

export interface AppServices {
  store: HabitStore;
  clock: Clock;
  navigation: Navigation;
}

export const AppServicesContext = createContext<AppServices | null>(null);

export function useServices(): AppServices {
  const services = useContext(AppServicesContext);
  if (!services) throw new Error('This part of the interface needs the services of the shell');
  return services;
}
