// What a habit card needs beyond its props: the store it changes, the whale levels and the
// clock. The shell provides them once for the whole list.
import { createContext } from 'preact';
import type { Clock } from '../clock';
import type { Engine } from '../engine';
import type { HabitStore } from '../store';

export interface CardServices {
  store: HabitStore;
  levelForTotal: Engine['levelForTotal'];
  clock: Clock;
}

export const CardServicesContext = createContext<CardServices | null>(null);
