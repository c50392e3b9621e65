// Intentionally empty: placeholder translation unit for libraries without sources yet.
