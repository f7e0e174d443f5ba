-- Accounts, sessions and their tokens, phone codes, throttling and the synchronised copies.
-- Times are milliseconds since 1970 (UTC), digests raw bytes, as in the SQLite schema.
CREATE TABLE accounts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT,
  name TEXT,
  avatar TEXT,
  created_at BIGINT NOT NULL
);
CREATE TABLE sessions (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
CREATE TABLE access_tokens (
  digest BYTEA PRIMARY KEY,
  session_id BIGINT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL
);
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
CREATE TABLE refresh_tokens (
  digest BYTEA PRIMARY KEY,
  session_id BIGINT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL,
  renewed_at BIGINT
);
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE phone_codes (
  phone TEXT PRIMARY KEY,
  salt BYTEA NOT NULL,
  digest BYTEA NOT NULL,
  issued_at BIGINT NOT NULL,
  wrong_attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE phone_code_sends (
  phone TEXT NOT NULL,
  sent_at BIGINT NOT NULL
);
CREATE INDEX phone_code_sends_by_phone ON phone_code_sends(phone, sent_at);
CREATE TABLE throttle_events (
  key BYTEA NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX throttle_events_by_key ON throttle_events(key, at);

-- Every copy of a document is a version; the current one is the version not yet replaced, so an
-- accepted push writes its document once and only marks the one it displaces. Marking does not
-- rewrite the document: a large value lives out of line and an update that leaves it alone keeps
-- it where it is. It is kept uncompressed, so a push spends no time compressing.
CREATE TABLE sync_versions (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  updated_at DOUBLE PRECISION NOT NULL,
  stored_at BIGINT NOT NULL,
  replaced_at BIGINT,  -- null: the account's current copy
  bytes BIGINT NOT NULL,
  data TEXT NOT NULL
);
ALTER TABLE sync_versions ALTER COLUMN data SET STORAGE EXTERNAL;
CREATE UNIQUE INDEX sync_versions_current ON sync_versions(account_id) WHERE replaced_at IS NULL;
CREATE INDEX sync_versions_by_account ON sync_versions(account_id, id);
