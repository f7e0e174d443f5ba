-- Every copy of a document becomes a version; the current one is the version not yet replaced.
-- An accepted push then writes its document once and only marks the displaced version, instead
-- of copying it into the history. The text lives in a table of its own because SQLite rewrites a
-- whole row, large values included, when any of its columns changes.
CREATE TABLE sync_versions (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  updated_at REAL NOT NULL,
  stored_at INTEGER NOT NULL,
  replaced_at INTEGER,  -- null: the account's current copy
  bytes INTEGER NOT NULL
);
CREATE UNIQUE INDEX sync_versions_current ON sync_versions(account_id) WHERE replaced_at IS NULL;
CREATE INDEX sync_versions_by_account ON sync_versions(account_id, id);
CREATE TABLE sync_documents (
  version_id INTEGER PRIMARY KEY REFERENCES sync_versions(id) ON DELETE CASCADE,
  data TEXT NOT NULL
);

-- History rows keep their ids (clients may hold them); current copies come after them.
INSERT INTO sync_versions (id, account_id, updated_at, stored_at, replaced_at, bytes)
  SELECT id, account_id, updated_at, stored_at, replaced_at, length(CAST(data AS BLOB))
  FROM sync_history ORDER BY id;
INSERT INTO sync_documents (version_id, data) SELECT id, data FROM sync_history;
INSERT INTO sync_versions (account_id, updated_at, stored_at, replaced_at, bytes)
  SELECT account_id, updated_at, stored_at, NULL, length(CAST(data AS BLOB))
  FROM sync_copies ORDER BY account_id;
INSERT INTO sync_documents (version_id, data)
  SELECT v.id, c.data FROM sync_copies c
  JOIN sync_versions v ON v.account_id = c.account_id AND v.replaced_at IS NULL;
DROP TABLE sync_history;
DROP TABLE sync_copies;
