// Catches any failure while the screens are built and replaces the whole window with a calm
// message and a reload button. Its texts are fixed Russian: the failure may lie in the very
// code that would pick the language. The stored document is left alone.
import { Component, type ComponentChildren } from 'preact';

interface ErrorScreenState {
  failure: { text: string } | null;
}

export function failureText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

/** Set while an error screen is mounted: shows a failure that happened outside rendering. */
let showFailure: ((error: unknown) => void) | null = null;

/**
 * A failure outside rendering (a store subscriber that threw): logged, and shown by the error
 * screen as a render failure would be. The store has already scheduled its write.
 */
export function reportFailure(error: unknown): void {
  console.error(error);
  showFailure?.(error);
}

export class ErrorScreen extends Component<{ children?: ComponentChildren }, ErrorScreenState> {
  override state: ErrorScreenState = { failure: null };

  override componentDidMount() {
    showFailure = (error) => this.setState({ failure: { text: failureText(error) } });
  }

  override componentWillUnmount() {
    showFailure = null;
  }

  static override getDerivedStateFromError(error: unknown): ErrorScreenState {
    return { failure: { text: failureText(error) } };
  }

  override render() {
    const { failure } = this.state;
    return failure ? <ErrorMessage text={failure.text} /> : this.props.children;
  }
}

/** The failure page itself; also drawn when the interface cannot start at all. */
export function ErrorMessage({ text }: { text: string }) {
  return (
    <div class="error-screen" role="alert">
      <img src="/icons/icon.svg" alt="" width={64} height={64} />
      <h1>Что-то пошло не так</h1>
      <p>Ваши данные целы. Перезагрузите приложение.</p>
      <pre>{text}</pre>
      <button type="button" onClick={() => window.location.reload()}>
        Перезагрузить
      </button>
    </div>
  );
}
