// Placeholder: filled in by the work on argument conversions and value text.
