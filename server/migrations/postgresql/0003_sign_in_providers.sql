-- Sign-in through the messenger bot and social providers: the provider's users linked to
-- accounts, bot tokens waiting for their confirmation, the state a redirect leaves for its
-- callback, and refresh tokens that work once (handed back in an address).
ALTER TABLE accounts ADD COLUMN label TEXT;
ALTER TABLE refresh_tokens ADD COLUMN single_use BOOLEAN NOT NULL DEFAULT FALSE;
CREATE TABLE identities (
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (provider, subject)
);
CREATE INDEX identities_by_account ON identities(account_id);
CREATE TABLE bot_logins (
  digest BYTEA PRIMARY KEY,
  created_at BIGINT NOT NULL,
  account_id BIGINT REFERENCES accounts(id) ON DELETE CASCADE  -- null until confirmed
);
CREATE TABLE oauth_attempts (
  state_digest BYTEA PRIMARY KEY,
  provider TEXT NOT NULL,
  verifier TEXT NOT NULL,
  nonce TEXT NOT NULL,
  return_to TEXT NOT NULL,
  browser_digest BYTEA NOT NULL,
  created_at BIGINT NOT NULL
);
