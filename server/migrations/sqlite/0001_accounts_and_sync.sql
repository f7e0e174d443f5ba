-- Accounts, sessions and their tokens, phone codes, throttling and the synchronised copies.
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT,
  name TEXT,
  avatar TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE access_tokens (
  digest BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
CREATE TABLE refresh_tokens (
  digest BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  renewed_at INTEGER
) WITHOUT ROWID;
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE phone_codes (
  phone TEXT PRIMARY KEY,
  salt BLOB NOT NULL,
  digest BLOB NOT NULL,
  issued_at INTEGER NOT NULL,
  wrong_attempts INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE phone_code_sends (
  phone TEXT NOT NULL,
  sent_at INTEGER NOT NULL
);
CREATE INDEX phone_code_sends_by_phone ON phone_code_sends(phone, sent_at);
CREATE TABLE throttle_events (
  key BLOB NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX throttle_events_by_key ON throttle_events(key, at);
CREATE TABLE sync_copies (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at REAL NOT NULL,
  stored_at INTEGER NOT NULL
);
CREATE TABLE sync_history (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at REAL NOT NULL,
  stored_at INTEGER NOT NULL,
  replaced_at INTEGER NOT NULL
);
CREATE INDEX sync_history_by_account ON sync_history(account_id, id);
