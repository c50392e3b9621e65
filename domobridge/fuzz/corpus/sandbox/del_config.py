del config
