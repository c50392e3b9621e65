config['title'] = 'Home'
