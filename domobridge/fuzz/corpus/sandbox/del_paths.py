del config['missing']
d = {'a': 1, 'b': 2, 'c': 3}
del d['a']
del config['missing']['x']
