config['views']['title'] = 'x'
