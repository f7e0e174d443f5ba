// The onboarding as a screen of the shell: at the first start, and again when the settings
// replay it. The store keeps the seen flag; create-account hands over to the account window.
import './onboarding.css';
import { useServices } from '@kernel/services';
import { Onboarding } from './Onboarding';

export function OnboardingScreen() {
  const { store, navigation } = useServices();
  return (
    <Onboarding
      lang={store.getSettings().lang}
      markSeen={store.markOnboarded}
      onClose={() => navigation.close('onboarding')}
      onCreateAccount={() => navigation.replace('onboarding', { screen: 'account' })}
    />
  );
}
