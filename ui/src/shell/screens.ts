// The screens the shell can draw over the main list, by name. A new screen exports its
// component (taking `ScreenProps` of its name) from its folder under screens/ and is listed
// here; it is opened from anywhere with `navigation.open({ screen: … })`.
import type { FunctionComponent } from 'preact';
import type { ScreenName, ScreenProps } from '@kernel/navigation';
import { AccountWindow } from '../screens/account/AccountWindow';
import { DetailScreen } from '../screens/detail/DetailScreen';
import { EditorScreen } from '../screens/editor/EditorScreen';
import { OnboardingScreen } from '../screens/onboarding/OnboardingScreen';
import { OverviewScreen } from '../screens/overview/OverviewScreen';
import { SettingsScreen } from '../screens/settings/SettingsScreen';

export type ScreenTable = { readonly [Name in ScreenName]?: FunctionComponent<ScreenProps<Name>> };

export const SCREENS: ScreenTable = {
  editor: EditorScreen,
  detail: DetailScreen,
  overview: OverviewScreen,
  onboarding: OnboardingScreen,
  settings: SettingsScreen,
  account: AccountWindow,
};
