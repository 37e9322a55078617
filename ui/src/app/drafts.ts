// The form drafts live with the controls so that screens can keep theirs; the frame flushes them.
export * from '../controls/drafts';
