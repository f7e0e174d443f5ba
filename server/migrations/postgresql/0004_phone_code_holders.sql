-- Phone codes per number and holder (a digest of the client address that asked, or of the
-- session that asked for a step-up code), so one client's requests and wrong guesses never touch
-- another's code. Live codes last minutes; the old table's are dropped with it.
DROP TABLE phone_codes;
CREATE TABLE phone_codes (
  phone TEXT NOT NULL,
  holder BYTEA NOT NULL,
  salt BYTEA NOT NULL,
  digest BYTEA NOT NULL,
  issued_at BIGINT NOT NULL,
  wrong_attempts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (phone, holder)
);
-- counted: whether the send counts against the number's sign-in codes per hour (step-up codes do
-- not).
ALTER TABLE phone_code_sends ADD COLUMN holder BYTEA NOT NULL DEFAULT '\x';
ALTER TABLE phone_code_sends ADD COLUMN counted BOOLEAN NOT NULL DEFAULT TRUE;
CREATE INDEX phone_code_sends_by_holder ON phone_code_sends(phone, holder, sent_at);
ALTER TABLE phone_code_failures ADD COLUMN holder BYTEA NOT NULL DEFAULT '\x';
CREATE INDEX phone_code_failures_by_holder ON phone_code_failures(phone, holder, at);
