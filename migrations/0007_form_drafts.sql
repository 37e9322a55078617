-- Unsaved form contents kept between runs.
CREATE TABLE IF NOT EXISTS form_drafts (
  key TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  label TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS form_drafts_updated_idx ON form_drafts (updated_at);
