-- Sign-ins bound to what started them, renewals that repeat, and proofs confirmed elsewhere.
-- A renewed refresh token keeps the pair that replaced it, sealed under the token itself, so the
-- same token presented again within the grace time gets that pair back; a token handed over at
-- the end of a redirect started with a PKCE challenge renews only with its verifier.
ALTER TABLE refresh_tokens ADD COLUMN successor BLOB;
ALTER TABLE refresh_tokens ADD COLUMN code_challenge TEXT;
-- A bot token is answered only to the browser or window holding the secret (or cookie) whose
-- digest it keeps; the device named in the bot's message is the one that asked.
ALTER TABLE bot_logins ADD COLUMN binding_digest BLOB;
ALTER TABLE bot_logins ADD COLUMN device TEXT;
ALTER TABLE oauth_attempts ADD COLUMN code_challenge TEXT;
ALTER TABLE oauth_attempts ADD COLUMN client_state TEXT;
ALTER TABLE oauth_attempts ADD COLUMN step_up_digest BLOB;
-- A proof for changing how an account signs in or deleting it, confirmed in the messenger or by
-- signing in at the provider again, for the session that asked.
CREATE TABLE step_ups (
  digest BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  confirmed_at INTEGER
) WITHOUT ROWID;
CREATE INDEX step_ups_by_session ON step_ups(session_id);
