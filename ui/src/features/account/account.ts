// The page's one account: the server client with its stored sign-in, and the sync engine over
// the store. The shell makes it at start and hands it to the screens through `AccountContext`.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { DocumentMerge } from '@kernel/engineTypes';
import type { HabitStore, KeyValueStorage } from '@kernel/store';
import type { SyncBaseStore } from '@kernel/syncBase';
import { createServerClient, type ServerClient } from './api';
import { createSyncEngine, type SyncEngine } from './sync';

export interface Account {
  client: ServerClient;
  sync: SyncEngine;
}

export interface AccountDependencies {
  store: HabitStore;
  baseUrl: string;
  fetch: typeof fetch;
  storage: KeyValueStorage;
  /** This tab's own storage (session storage). */
  session?: KeyValueStorage;
  /** The engine's merge, for copies that grew apart. */
  merge: DocumentMerge;
  /** Where the sync base is kept; by default for the page's lifetime only. */
  bases?: SyncBaseStore;
}

export function createAccount({
  store,
  baseUrl,
  fetch,
  storage,
  session,
  merge,
  bases,
}: AccountDependencies): Account {
  const client = createServerClient({ baseUrl, fetch, storage, session });
  return { client, sync: createSyncEngine({ store, client, merge, bases }) };
}

export const AccountContext = createContext<Account | null>(null);

export function useAccount(): Account {
  const account = useContext(AccountContext);
  if (!account) throw new Error('This part of the interface needs the account of the shell');
  return account;
}
