-- Wrong codes per number, kept across the codes sent to it, so a resend does not give a guesser
-- a fresh set of attempts.
CREATE TABLE phone_code_failures (
  phone TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX phone_code_failures_by_phone ON phone_code_failures(phone, at);
