-- This version belongs to the indexes of the lists, written on another line of work; the step is
-- empty here so that the versions stay contiguous, and it gives way to those indexes when both
-- lines meet.
SELECT 1;
