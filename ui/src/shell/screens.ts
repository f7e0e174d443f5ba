// The screens the shell can draw over the main list, by name. A new screen exports its
// component (taking `ScreenProps` of its name) from its folder under screens/ and is listed
// here; it is opened from anywhere with `navigation.open({ screen: … })`. Each screen's code
// is its own chunk, fetched when the screen is first opened: the start loads only the list.
import type { FunctionComponent } from 'preact';
import type { ScreenName, ScreenProps } from '@kernel/navigation';

/** Fetches a screen's code and gives its component. */
export type ScreenLoader<Name extends ScreenName> = () => Promise<
  FunctionComponent<ScreenProps<Name>>
>;

export type ScreenTable = { readonly [Name in ScreenName]?: ScreenLoader<Name> };

export const SCREENS: ScreenTable = {
  editor: () => import('../screens/editor/EditorScreen').then((module) => module.EditorScreen),
  detail: () => import('../screens/detail/DetailScreen').then((module) => module.DetailScreen),
  overview: () =>
    import('../screens/overview/OverviewScreen').then((module) => module.OverviewScreen),
  onboarding: () =>
    import('../screens/onboarding/OnboardingScreen').then((module) => module.OnboardingScreen),
  settings: () =>
    import('../screens/settings/SettingsScreen').then((module) => module.SettingsScreen),
  account: () => import('../screens/account/AccountWindow').then((module) => module.AccountWindow),
  recovery: () =>
    import('../screens/recovery/RecoveryScreen').then((module) => module.RecoveryScreen),
};
