-- Checks
SELECT 1;
