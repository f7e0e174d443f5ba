// What a habit's members read as when its record lacks them, and what a new habit starts from.
// Their one home is the engine (kHabitDefaults, core/include/vorenta/model.hpp); the wasm build
// writes them for this module (constants.json).
import constants from '@engine/constants.json';
import type { HabitFields } from './types';

export const HABIT_DEFAULTS: Readonly<Omit<HabitFields, 'reminders'>> & {
  readonly reminders: readonly string[];
} = Object.freeze({
  name: '',
  description: '',
  unit: '',
  category: '',
  reminders: Object.freeze([]),
  ...constants.habitDefaults,
});
