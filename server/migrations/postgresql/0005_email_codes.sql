-- Codes mailed to an address: a registration waiting for the code that proves the address is its
-- registrant's (the account is made only then), or a password reset. Each is found by the digest
-- of a token only the client that asked for it holds.
CREATE TABLE email_codes (
  token_digest BYTEA PRIMARY KEY,
  purpose TEXT NOT NULL,  -- 'registration' or 'password_reset'
  email TEXT NOT NULL,
  account_id BIGINT REFERENCES accounts(id) ON DELETE CASCADE,
  password_hash TEXT,
  name TEXT,
  code_salt BYTEA NOT NULL,
  code_digest BYTEA NOT NULL,
  created_at BIGINT NOT NULL,
  wrong_attempts INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX email_codes_by_email ON email_codes(email);
CREATE INDEX email_codes_by_age ON email_codes(created_at);
