-- Sign-in through the messenger bot and social providers: the provider's users linked to
-- accounts, bot tokens waiting for their confirmation, the state a redirect leaves for its
-- callback, and refresh tokens that work once (handed back in an address).
ALTER TABLE accounts ADD COLUMN label TEXT;
ALTER TABLE refresh_tokens ADD COLUMN single_use INTEGER NOT NULL DEFAULT 0;
CREATE TABLE identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (provider, subject)
) WITHOUT ROWID;
CREATE INDEX identities_by_account ON identities(account_id);
CREATE TABLE bot_logins (
  digest BLOB PRIMARY KEY,
  created_at INTEGER NOT NULL,
  account_id INTEGER REFERENCES accounts(id) ON DELETE CASCADE  -- null until confirmed
) WITHOUT ROWID;
CREATE TABLE oauth_attempts (
  state_digest BLOB PRIMARY KEY,
  provider TEXT NOT NULL,
  verifier TEXT NOT NULL,
  nonce TEXT NOT NULL,
  return_to TEXT NOT NULL,
  browser_digest BLOB NOT NULL,
  created_at INTEGER NOT NULL
) WITHOUT ROWID;
